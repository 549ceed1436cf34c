/*
 * Hosts one LV2 plug-in through lilv so that stereo audio can be run through it block by block.
 * load builds the lilv world, finds the plug-in by its URI, instantiates it with URID mapping,
 * block-length and sample-rate options, then gives each port a buffer held by Host and activates
 * it. process copies a block into the input buffers, resets the atom ports, runs the instance and
 * copies the output back over the caller's arrays. Host owns every buffer the instance points
 * into, so it must outlive the instance; its destructor frees the instance before the world.
 */
#include "ReferenceMultiband.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <vector>

// Owns the lilv world, the instance and all memory the plug-in's ports and features point at.
struct ReferenceMultiband::Host
{
    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    std::string error = "not loaded";

    // URIDs: index + 1 into this list.
    std::vector<std::string> uris;
    // Both handles point at this Host, so the features are only valid while it stays at this
    // address, which the unique_ptr in ReferenceMultiband ensures.
    LV2_URID_Map map { this, &Host::mapUri };
    LV2_URID_Unmap unmap { this, &Host::unmapUri };

    int32_t minBlock = 1, maxBlock = 512;
    float rate = 48000.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    std::vector<float> controls;               // one per port (used by control ports)
    std::vector<std::vector<float>> audioIn, audioOut;
    // Stored as uint64_t so the LV2 atom headers written at its start are 8-byte aligned.
    struct AtomBuffer { std::vector<uint64_t> data; bool output; };
    std::vector<AtomBuffer> atoms;
    LV2_URID chunkType = 0, sequenceType = 0;

    // Linear search over the URIs seen so far; a new URI is appended and gets its 1-based
    // position, so 0 is never returned. On an empty list, the first four calls in load give Int 1,
    // Float 2, Chunk 3, Sequence 4.
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* h = static_cast<Host*> (handle);
        for (size_t i = 0; i < h->uris.size(); ++i)
            if (h->uris[i] == uri)
                return (LV2_URID) (i + 1);
        h->uris.emplace_back (uri);
        return (LV2_URID) h->uris.size();
    }

    // Anything outside 1..size, including 0, has no URI and yields nullptr.
    static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto* h = static_cast<Host*> (handle);
        return urid >= 1 && urid <= h->uris.size() ? h->uris[urid - 1].c_str() : nullptr;
    }

    // Runs before every run call, because the plug-in writes over its output atoms: an output is
    // offered as a Chunk sized to its whole capacity (8192 words = 65536 bytes, minus the 8-byte
    // header, gives 65528), an input as a Sequence with no events.
    void prepareAtoms()
    {
        for (auto& a : atoms)
        {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (a.data.data());
            if (a.output)
            {
                seq->atom.type = chunkType;
                seq->atom.size = (uint32_t) (a.data.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            }
            else
            {
                seq->atom.type = sequenceType;
                seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                seq->body.unit = 0;
                seq->body.pad = 0;
            }
        }
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        if (world != nullptr)
            lilv_world_free (world);
    }
};

ReferenceMultiband::ReferenceMultiband() : host (std::make_unique<Host>()) {}
ReferenceMultiband::~ReferenceMultiband() = default;

const char* ReferenceMultiband::error() const noexcept
{
    return host->error.c_str();
}

bool ReferenceMultiband::load (double sampleRate, int maxBlockSize, bool allBands)
{
    auto& h = *host;
    h.world = lilv_world_new();
    lilv_world_load_all (h.world);

    LilvNode* uriNode = lilv_new_uri (h.world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (h.world), uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
    {
        h.error = std::string (uri) + " is not installed";
        return false;
    }

    // The options below point at these fields, so they are set before instantiation reads them.
    h.rate = (float) sampleRate;
    h.maxBlock = maxBlockSize;
    const LV2_URID intType = Host::mapUri (&h, LV2_ATOM__Int);
    const LV2_URID floatType = Host::mapUri (&h, LV2_ATOM__Float);
    h.chunkType = Host::mapUri (&h, LV2_ATOM__Chunk);
    h.sequenceType = Host::mapUri (&h, LV2_ATOM__Sequence);
    // The last all-zero entry ends the list; optionsFeature points into this vector, so it must
    // not be reassigned or grown afterwards.
    h.options = {
        { LV2_OPTIONS_INSTANCE, 0, Host::mapUri (&h, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &h.minBlock },
        { LV2_OPTIONS_INSTANCE, 0, Host::mapUri (&h, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &h.maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, Host::mapUri (&h, LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &h.rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    h.optionsFeature.data = h.options.data();
    const LV2_Feature* features[] { &h.mapFeature, &h.unmapFeature, &h.optionsFeature, &h.boundedFeature, nullptr };

    h.instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (h.instance == nullptr)
    {
        h.error = "the plug-in did not instantiate";
        return false;
    }

    const uint32_t ports = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (ports);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    h.controls.assign (ports, 0.0f);

    LilvNode* inputClass = lilv_new_uri (h.world, LV2_CORE__InputPort);
    LilvNode* audioClass = lilv_new_uri (h.world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (h.world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (h.world, LV2_ATOM__AtomPort);

    bool ok = true;
    for (uint32_t i = 0; i < ports && ok; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

        if (lilv_port_is_a (plugin, port, controlClass))
        {
            // All eight bands: the seven band splits on.
            float value = defaults[i] == defaults[i] ? defaults[i] : 0.0f;
            if (allBands && input && symbol.rfind ("cbe_", 0) == 0)
                value = 1.0f;
            h.controls[i] = value;
            // controls was sized once for every port above, so this address stays fixed.
            lilv_instance_connect_port (h.instance, i, &h.controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& list = input ? h.audioIn : h.audioOut;
            list.emplace_back ((size_t) maxBlockSize, 0.0f);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            h.atoms.push_back ({ std::vector<uint64_t> (8192, 0), ! input });
        }
        else
        {
            h.error = "unexpected port " + symbol;
            ok = false;
        }
    }

    // Connected after the lists stop growing.
    if (ok)
    {
        // Ports are walked in the same index order as the first pass, so these running counts
        // match the order the buffers were appended in.
        size_t audioInIndex = 0, audioOutIndex = 0, atomIndex = 0;
        for (uint32_t i = 0; i < ports; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
                lilv_instance_connect_port (h.instance, i, (input ? h.audioIn[audioInIndex++] : h.audioOut[audioOutIndex++]).data());
            else if (lilv_port_is_a (plugin, port, atomClass))
                lilv_instance_connect_port (h.instance, i, h.atoms[atomIndex++].data.data());
        }
        // Exactly two audio inputs and two outputs are required, since process reads and writes
        // indices 0 and 1 only.
        if (h.audioIn.size() != 2 || h.audioOut.size() != 2)
        {
            h.error = "not a stereo plug-in";
            ok = false;
        }
    }

    for (auto* node : { inputClass, audioClass, controlClass, atomClass })
        lilv_node_free (node);

    if (! ok)
    {
        // Freed and nulled so process does nothing and the destructor does not deactivate an
        // instance that was never activated; error keeps the reason.
        lilv_instance_free (h.instance);
        h.instance = nullptr;
        return false;
    }

    h.prepareAtoms();
    lilv_instance_activate (h.instance);
    h.error.clear();
    return true;
}

void ReferenceMultiband::process (float* left, float* right, int numSamples) noexcept
{
    auto& h = *host;
    // The port buffers hold maxBlock samples, so a longer block, or no loaded plug-in, leaves the
    // caller's audio untouched.
    if (h.instance == nullptr || numSamples > h.maxBlock)
        return;

    std::memcpy (h.audioIn[0].data(), left, sizeof (float) * (size_t) numSamples);
    std::memcpy (h.audioIn[1].data(), right, sizeof (float) * (size_t) numSamples);
    h.prepareAtoms();
    lilv_instance_run (h.instance, (uint32_t) numSamples);
    std::memcpy (left, h.audioOut[0].data(), sizeof (float) * (size_t) numSamples);
    std::memcpy (right, h.audioOut[1].data(), sizeof (float) * (size_t) numSamples);
}
