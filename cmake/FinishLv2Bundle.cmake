# Completes the LV2 description that JUCE's helper writes into the bundle
# (manifest.ttl and dsp.ttl, rewritten from the plug-in binary at every link).
#
#   cmake -DBUNDLE=<Orvelle.lv2 folder> -DPLUGIN_URI=<uri> -DPLUGIN_CLASS=<lv2 class> -P FinishLv2Bundle.cmake
#
# - The plug-in gets an LV2 class of its own beside the generic lv2:Plugin, so
#   hosts file it with the effects of its kind.
# - The helper lists one preset per program. Orvelle has a single, nameless
#   program and loading it changes nothing, so the manifest lists no preset.
# - The helper writes an enumeration's scale points as normalised values
#   (i / (n - 1)) while the parameter's value, default and range are in the
#   parameter's own units (the choice index): a host's menu would set "Mono"
#   as 0.09, which is "None". Each scale point gets the value of its entry.
#
# Fails the build when the text is not what this expects, rather than leaving a
# description that only looks finished. Running it twice changes nothing more.

foreach(var BUNDLE PLUGIN_URI PLUGIN_CLASS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "FinishLv2Bundle: ${var} is not set")
    endif()
endforeach()

set(manifest "${BUNDLE}/manifest.ttl")
set(dsp "${BUNDLE}/dsp.ttl")

# --- manifest: no program presets ---------------------------------------------
file(READ "${manifest}" text)
string(REGEX REPLACE "\n<[^>\n]*:preset[0-9]+>\n\ta pset:Preset ;\n[^\n]*\n[^\n]*\n[^\n]*\\] \\.\n" "\n" text "${text}")
if(text MATCHES "pset:Preset")
    message(FATAL_ERROR "FinishLv2Bundle: a preset in ${manifest} has an unexpected form")
endif()
file(WRITE "${manifest}" "${text}")

# --- dsp: the plug-in's class ---------------------------------------------------
file(READ "${dsp}" text)
string(FIND "${text}" "<${PLUGIN_URI}>\n" pluginAt)
if(pluginAt LESS 0)
    message(FATAL_ERROR "FinishLv2Bundle: no description of <${PLUGIN_URI}> in ${dsp}")
endif()
string(SUBSTRING "${text}" 0 ${pluginAt} head)
string(SUBSTRING "${text}" ${pluginAt} -1 plugin)
if(NOT plugin MATCHES "\ta lv2:Plugin , ${PLUGIN_CLASS} ;\n")
    string(FIND "${plugin}" "\ta lv2:Plugin ;\n" classAt)
    if(classAt LESS 0)
        message(FATAL_ERROR "FinishLv2Bundle: the plug-in's class line is missing in ${dsp}")
    endif()
    string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , ${PLUGIN_CLASS} ;\n" plugin "${plugin}")
endif()

# --- dsp: scale points in the parameter's own units ----------------------------
# The descriptions are separated by blank lines and contain none. Semicolons are
# CMake's list separator: they are set aside while the text is cut into blocks.
string(ASCII 1 semi)
string(ASCII 2 mark)
string(REPLACE ";" "${semi}" head "${head}")
string(REPLACE "\n\n" ";" blocks "${head}")
set(fixed "")
foreach(block IN LISTS blocks)
    if(block MATCHES "lv2:scalePoint")
        if(NOT block MATCHES "\tlv2:minimum (-?[0-9]+) ${semi}\n\tlv2:maximum (-?[0-9]+)[\t ]")
            message(FATAL_ERROR "FinishLv2Bundle: an enumeration without a whole-number range:\n${block}")
        endif()
        math(EXPR count "${CMAKE_MATCH_2} - ${CMAKE_MATCH_1} + 1")
        set(value ${CMAKE_MATCH_1})
        string(REGEX REPLACE "\n\t\trdf:value [^ \n]+ ${semi}\n" "\n\t\trdf:value ${mark} ${semi}\n" block "${block}")
        string(REGEX MATCHALL "${mark}" points "${block}")
        list(LENGTH points seen)
        if(NOT seen EQUAL count)
            message(FATAL_ERROR "FinishLv2Bundle: ${seen} scale points for a range of ${count} values:\n${block}")
        endif()
        set(numbered "")
        while(block MATCHES "^([^${mark}]*)${mark}(.*)$")
            string(APPEND numbered "${CMAKE_MATCH_1}${value}")
            set(block "${CMAKE_MATCH_2}")
            math(EXPR value "${value} + 1")
        endwhile()
        set(block "${numbered}${block}")
    endif()
    list(APPEND fixed "${block}")
endforeach()
string(REPLACE ";" "\n\n" head "${fixed}")
string(REPLACE "${semi}" ";" head "${head}")

file(WRITE "${dsp}" "${head}${plugin}")
