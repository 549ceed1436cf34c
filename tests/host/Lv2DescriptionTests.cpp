#include <gtest/gtest.h>

#include <lilv/lilv.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Reads the built Orvelle.lv2 bundle with lilv, the library LV2 hosts use to
// read plug-in descriptions: what a host learns about each parameter before it
// loads the plug-in (its default, range and entries), the plug-in's class and
// its presets. The expected values come from the parameter table itself.

namespace
{
    struct Expected
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        std::vector<std::string> entries;   // the texts of a choice; Off and On for a switch
    };

    std::vector<Expected> expectedParameters()
    {
        std::vector<Expected> rows;

       #define ORVELLE_PARAM_FLOAT(id, name, minValue, maxValue, step, skew, defaultValue, label) \
           rows.push_back ({ #id, name, minValue, maxValue, defaultValue, {} });
       #define ORVELLE_PARAM_BOOL(id, name, defaultValue) \
           rows.push_back ({ #id, name, 0.0f, 1.0f, (defaultValue) ? 1.0f : 0.0f, { "Off", "On" } });
       #define ORVELLE_PARAM_CHOICE(id, name, defaultIndex, ...) \
           rows.push_back ({ #id, name, 0.0f, (float) std::initializer_list<const char*> { __VA_ARGS__ }.size() - 1.0f, \
                             (float) (defaultIndex), { __VA_ARGS__ } });
       #define ORVELLE_PARAM_INT(id, name, maxValue, defaultIndex, labelList) \
           rows.push_back ({ #id, name, 0.0f, (float) (maxValue), (float) (defaultIndex), {} });
       #include "ParameterTable.h"

        return rows;
    }

    // One lilv world that has read the bundle and the LV2 specifications.
    class Lv2Description : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            world = lilv_world_new();
            const std::string bundle (ORVELLE_LV2_PATH);
            const auto folder = bundle.substr (0, bundle.find_last_of ('/'));
            auto* path = lilv_new_string (world, (folder + ":/usr/lib/lv2").c_str());
            lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
            lilv_node_free (path);
            lilv_world_load_all (world);

            auto* uri = lilv_new_uri (world, ORVELLE_LV2_URI);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
            // The plug-in's data files (dsp.ttl) are read on demand, as hosts do.
            if (plugin != nullptr)
                lilv_world_load_resource (world, uri);
            lilv_node_free (uri);
        }

        static void TearDownTestSuite()
        {
            lilv_world_free (world);
            world = nullptr;
            plugin = nullptr;
        }

        // Owned nodes, freed with the test.
        const LilvNode* node (LilvNode* n)
        {
            nodes.emplace_back (n, &lilv_node_free);
            return n;
        }

        const LilvNode* uri (const std::string& text)   { return node (lilv_new_uri (world, text.c_str())); }
        const LilvNode* parameter (const char* id)      { return uri (std::string (ORVELLE_LV2_URI) + ":" + id); }

        const LilvNode* get (const LilvNode* subject, const char* predicate)
        {
            return node (lilv_world_get (world, subject, uri (predicate), nullptr));
        }

        static bool isNumber (const LilvNode* n)
        {
            return n != nullptr && (lilv_node_is_float (n) || lilv_node_is_int (n));
        }

        static LilvWorld* world;
        static const LilvPlugin* plugin;
        std::vector<std::unique_ptr<LilvNode, void (*) (LilvNode*)>> nodes;
    };

    LilvWorld* Lv2Description::world = nullptr;
    const LilvPlugin* Lv2Description::plugin = nullptr;

    constexpr const char* lv2 = "http://lv2plug.in/ns/lv2core#";
    constexpr const char* rdfs = "http://www.w3.org/2000/01/rdf-schema#";
    constexpr const char* patch = "http://lv2plug.in/ns/ext/patch#";

    std::string in (const char* ns, const char* name) { return std::string (ns) + name; }
}

TEST_F (Lv2Description, IsAValidPlugInOfTheDynamicsClass)
{
    ASSERT_NE (plugin, nullptr) << ORVELLE_LV2_PATH;
    EXPECT_TRUE (lilv_plugin_verify (plugin));

    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Orvelle");
    lilv_node_free (name);

    // The class hosts file it under: a dynamics effect, not the generic plug-in.
    const auto* pluginClass = lilv_plugin_get_class (plugin);
    ASSERT_NE (pluginClass, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), in (lv2, "DynamicsPlugin").c_str());
    EXPECT_STREQ (lilv_node_as_string (lilv_plugin_class_get_label (pluginClass)), "Dynamics Plugin");
}

TEST_F (Lv2Description, ListsNoPresetWithoutAName)
{
    ASSERT_NE (plugin, nullptr);

    // The single program loads nothing, so it is not offered as a preset; any
    // preset a later version lists has a name.
    auto* presets = lilv_plugin_get_related (plugin, uri ("http://lv2plug.in/ns/ext/presets#Preset"));
    EXPECT_EQ (lilv_nodes_size (presets), 0u);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        const auto* label = get (preset, in (rdfs, "label").c_str());
        EXPECT_TRUE (label != nullptr && std::string (lilv_node_as_string (label)).size() > 0)
            << lilv_node_as_uri (preset);
    }
    lilv_nodes_free (presets);
}

// What a host shows for a parameter before the plug-in has said anything: its
// default, in the parameter's own units and inside its range, for all 164.
TEST_F (Lv2Description, EveryParameterDeclaresThePlugInsDefaultAndRange)
{
    ASSERT_NE (plugin, nullptr);
    const auto rows = expectedParameters();
    ASSERT_EQ (rows.size(), 164u);

    for (const char* property : { "writable", "readable" })
    {
        auto* listed = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), uri (in (patch, property)), nullptr);
        EXPECT_EQ (lilv_nodes_size (listed), rows.size()) << property;
        for (const auto& row : rows)
            EXPECT_TRUE (lilv_nodes_contains (listed, parameter (row.id))) << row.id << " is not " << property;
        lilv_nodes_free (listed);
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto* p = parameter (row.id);
        EXPECT_TRUE (lilv_world_ask (world, p, uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"), uri (in (lv2, "Parameter"))));

        const auto* label = get (p, in (rdfs, "label").c_str());
        ASSERT_NE (label, nullptr);
        EXPECT_STREQ (lilv_node_as_string (label), row.name);

        const auto* defaultValue = get (p, in (lv2, "default").c_str());
        const auto* minimum = get (p, in (lv2, "minimum").c_str());
        const auto* maximum = get (p, in (lv2, "maximum").c_str());
        ASSERT_TRUE (isNumber (defaultValue) && isNumber (minimum) && isNumber (maximum));

        EXPECT_FLOAT_EQ (lilv_node_as_float (minimum), row.minimum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (maximum), row.maximum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (defaultValue), row.defaultValue);
        EXPECT_GE (lilv_node_as_float (defaultValue), lilv_node_as_float (minimum));
        EXPECT_LE (lilv_node_as_float (defaultValue), lilv_node_as_float (maximum));
    }
}

// A host offers the entries of a choice or switch as a menu: each entry must
// carry the value that selects it, in the parameter's own units.
TEST_F (Lv2Description, EveryEntryOfAMenuSelectsItsOwnValue)
{
    ASSERT_NE (plugin, nullptr);
    int menus = 0;

    for (const auto& row : expectedParameters())
    {
        SCOPED_TRACE (row.id);
        auto* points = lilv_world_find_nodes (world, parameter (row.id), uri (in (lv2, "scalePoint")), nullptr);

        std::map<float, std::string> entries;
        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            const auto* label = get (point, in (rdfs, "label").c_str());
            const auto* value = get (point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
            ASSERT_TRUE (label != nullptr && isNumber (value));
            entries[lilv_node_as_float (value)] = lilv_node_as_string (label);
        }
        lilv_nodes_free (points);

        if (row.entries.empty())
        {
            EXPECT_TRUE (entries.empty());
            continue;
        }

        ++menus;
        ASSERT_EQ (entries.size(), row.entries.size());
        for (size_t i = 0; i < row.entries.size(); ++i)
        {
            const auto value = row.minimum + (float) i;
            ASSERT_EQ (entries.count (value), 1u) << "no entry with the value " << value;
            EXPECT_EQ (entries[value], row.entries[i]);
        }
    }

    EXPECT_EQ (menus, 61 + 5); // the switches and the choices
}
