/*
 * Lists the editor's embedded resource names in index order and maps each one to its file name by
 * turning the last underscore into a dot, so tests can pair each resource with a file in
 * assets/gui.
 */
#pragma once

#include <juce_core/juce_core.h>

// The editor's 64 embedded resources, in the order of the index. Their files in
// assets/gui carry the name with the final "_" turned into "."
// ("background_v3_png" -> "background_v3.png").
namespace testassets
{
    inline const char* const guiNames[] = {
        "background_v3_png", "background_fixe_png", "background_mobile_png", "minus_10_png", "auto_button_png",
        "auto_input_png", "menu_png", "save_png", "myriadpro_regular_ttf", "myriadpro_semibold_ttf",
        "myriadpro_bold_ttf", "crt_mono_ttf", "hands_png", "rack_automaster_png", "kestrum_png", "knob_up_png",
        "lampe_on_soft_png", "lampe_on_hard_png", "led_on_png", "tp_on_png", "tp_off_png", "tp_pressed_png",
        "lm_on_png", "lm_off_png", "lm_pressed_png", "cl_on_png", "cl_off_png", "cl_pressed_png", "ll_on_png",
        "ll_off_png", "hq_on_png", "hq_off_png", "t1_on_png", "t1_off_png", "t2_on_png", "t2_off_png",
        "petit_knob_png", "filter_knob_png", "rond_stereo_png", "output_vis_png", "spectral_seg_on_png",
        "spectral_seg_off_png", "spectral_off_png", "comp_off_png", "analog_off_png", "eq_off_png",
        "clip_off_png", "limiter_off_png", "stereo_off_png", "open_external_png", "logo_orvelle_svg", "eyes_svg",
        "eyes_anim_png", "eyes_base_png", "eyes_pupil_l_png", "eyes_pupil_r_png", "eyes_brow_l_png",
        "eyes_brow_r_png", "eyes_sclera_png", "eyes_flame_png", "eyes_flame_mask_png", "rack_intro_png",
        "vipnagorgialla_bdit_ttf", "vipnagorgialla_rgit_ttf",
    };

    inline juce::String fileNameOf (const juce::String& name)
    {
        // Only the last underscore is replaced, so "myriadpro_regular_ttf" gives
        // "myriadpro_regular.ttf"; every listed name has at least one underscore.
        const auto cut = name.lastIndexOfChar ('_');
        return name.substring (0, cut) + "." + name.substring (cut + 1);
    }

    // The 64 file names, in index order.
    inline juce::StringArray guiFileNames()
    {
        // Built by walking guiNames in order, so entry i of the result is resource i.
        juce::StringArray files;
        for (auto* name : guiNames)
            files.add (fileNameOf (name));
        return files;
    }
}
