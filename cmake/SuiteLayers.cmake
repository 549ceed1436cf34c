# The folders are layered, lowest first:
#
#   common/     measurement pieces the meters and the chain share
#   platform/   stand-ins for platform interfaces
#   meters/     the meter engine (and Kestrum)            sees common, platform
#   dsp/        building blocks and the chain's sections  sees common
#   chain/      the mastering chain                       sees dsp, common
#   automaster/ the AutoMaster                            sees chain, dsp, common, meters, platform
#   services/   the tips service (network)                sees meters, platform
#   components/ the window's widgets and looks            sees meters, platform
#   intro/      the greeting, the eyes and their gaze     sees components, meters, platform
#   automaster-screen/, devtools/                         see plugin (the processor and its links),
#               the AutoMaster screen, developer windows  components and what plugin sees
#   plugin/, editor/  Orvelle itself                      sees everything; the processor's
#                                                         createEditor is the one upward include
#
# Each folder below plugin/ is a library of its own whose include path holds
# links to exactly the folders it may see, so an include that reaches upward
# does not compile.

# A folder under the build tree holding links to the given source folders;
# its path is returned in <out>.
function(suite_layer_view out name)
    set(view "${CMAKE_BINARY_DIR}/layers/${name}")
    file(REMOVE_RECURSE "${view}")
    file(MAKE_DIRECTORY "${view}")
    foreach(folder ${ARGN})
        file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${view}/${folder}" SYMBOLIC)
    endforeach()
    set(${out} "${view}" PARENT_SCOPE)
endfunction()

#   suite_folder_library (<name> FOLDER <folder> SEES <folders...>
#                         DEFINITIONS_FROM <target> [INCLUDES <dirs...>] SOURCES <files...>)
#
# An object library: its objects go into the plug-in that links it, compiled
# with that plug-in's definitions, so the JUCE modules are still compiled once
# per plug-in.
function(suite_folder_library name)
    cmake_parse_arguments(ARG "" "FOLDER;DEFINITIONS_FROM" "SEES;SOURCES;INCLUDES" ${ARGN})
    suite_layer_view(view ${name} ${ARG_FOLDER} ${ARG_SEES})

    add_library(${name} OBJECT ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE
        "${view}"
        "${SUITE_GENERATED_DIR}"
        ${ARG_INCLUDES}
        $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${ARG_DEFINITIONS_FROM},COMPILE_DEFINITIONS>)
    target_compile_options(${name} PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wno-unused-parameter -Wshadow>)
    target_link_libraries(${name} PRIVATE juce::juce_recommended_config_flags)
endfunction()
