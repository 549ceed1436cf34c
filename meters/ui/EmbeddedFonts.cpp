/*
 * Builds each embedded font face on its first request and caches it in a process-wide singleton
 * that JUCE deletes at shutdown. embeddedTypeface reaches the set through a single-threaded
 * singleton, so calls belong on one thread.
 */
#include "EmbeddedFonts.h"
#include "GuiAssets.h"

namespace kestrum
{
namespace
{
    class EmbeddedFaceSet : public juce::DeletedAtShutdown
    {
    public:
        // Clears the singleton's pointer, so a request after shutdown's deletion makes a new set
        // instead of reaching a deleted one.
        ~EmbeddedFaceSet() override { clearSingletonInstance(); }

        juce::Typeface::Ptr get (EmbeddedFont which)
        {
            const auto index = (size_t) which;
            if (! made[index])
            {
                // Marked before making, so a face that comes back null is remembered and not
                // attempted again on later calls.
                made[index] = true;
                faces[index] = make (which);
            }
            return faces[index];
        }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedFaceSet)

    private:
        static juce::Typeface::Ptr make (EmbeddedFont which)
        {
            auto fromData = [] (const char* data, int size) -> juce::Typeface::Ptr
            {
                // Missing or empty font data gives a null face without asking JUCE to build one.
                if (data == nullptr || size <= 0)
                    return nullptr;
                return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
            };

            switch (which)
            {
                case EmbeddedFont::regular:         return fromData (GuiAssets::myriadpro_regular_ttf, GuiAssets::myriadpro_regular_ttfSize);
                case EmbeddedFont::semibold:        return fromData (GuiAssets::myriadpro_semibold_ttf, GuiAssets::myriadpro_semibold_ttfSize);
                case EmbeddedFont::bold:            return fromData (GuiAssets::myriadpro_bold_ttf, GuiAssets::myriadpro_bold_ttfSize);
                case EmbeddedFont::mono:            return fromData (GuiAssets::crt_mono_ttf, GuiAssets::crt_mono_ttfSize);
                case EmbeddedFont::titleBoldItalic: return fromData (GuiAssets::vipnagorgialla_bdit_ttf, GuiAssets::vipnagorgialla_bdit_ttfSize);
            }
            return nullptr;
        }

        // Indexed by the EmbeddedFont value, so both arrays need one slot for each of its five
        // enumerators.
        juce::Typeface::Ptr faces[5];
        bool made[5] {};
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedFaceSet)
}

juce::Typeface::Ptr embeddedTypeface (EmbeddedFont which)
{
    return EmbeddedFaceSet::getInstance()->get (which);
}
} // namespace kestrum
