/*
 * Checks Theme's default values and the lifetime of its typeface. The defaults are compared field
 * by field against fixed numbers. The typeface is created on the first getThemeTypeface call,
 * cached in the typeface field and shared by reference counting. Copies and assignments share the
 * pointer only if it existed at that moment, and reference counts show that no copy,
 * self-assignment or destruction adds or drops a holder.
 */
#include "editor/Theme.h"

#include <gtest/gtest.h>

TEST (Theme, DefaultsHoldTheLayoutSizesAndSwitches)
{
    const Theme theme;

    EXPECT_EQ (theme.margin, 9);
    EXPECT_EQ (theme.gridUnit, 9);
    EXPECT_EQ (theme.gap, 4);
    EXPECT_EQ (theme.fontSizeMain, 36);
    EXPECT_EQ (theme.defaultWidth, 990);
    EXPECT_EQ (theme.defaultHeight, 504);
    EXPECT_EQ (theme.minimumWidth, 693);
    EXPECT_EQ (theme.minimumHeight, 414);
    EXPECT_FLOAT_EQ (theme.graphSizeFactor, 0.2f);
    EXPECT_FALSE (theme.baselineGrid);
    EXPECT_FALSE (theme.componentBounds);
    // The typeface is made lazily, so a fresh Theme holds none.
    EXPECT_TRUE (theme.typeface == nullptr);
}

TEST (Theme, DefaultColoursAreExactlyThePalette)
{
    const Theme theme;

    // The names serve only to label a failing entry.
    const std::pair<const char*, juce::uint32> expected[] = {
        { "backgroundColor", 0xff000000 },
        { "fontMainColor", 0xffffffff },
        { "fontDim1Color", 0xff909090 },
        { "fontDim2Color", 0xff262626 },
        { "fontDim3Color", 0xff242424 },
        { "separatorColor", 0xff1f1f1f },
        { "fontErrorColor", 0xffff0000 },
        { "gfxMainColor", 0xffcacaca },
        { "gfxDim1Color", 0xff262626 },
        { "gfxDim2Color", 0xff171717 },
        { "accent1Color", 0xffcd5c5c },
        { "accent2Color", 0xffffff00 },
        { "mixEnvelopeColor", 0xff04cb8f },
        { "sensitivityEnvelopeColor", 0xff0008ca },
        { "noiseEnvelopeColor", 0xfffc979c },
        { "tonalEnvelopeColor", 0xffcd3f02 },
        { "pitchEnvelopeColor", 0xffffff00 },
        { "amplitudeEnvelopeColor", 0xffffffff },
        { "envelopeLineColor", 0x99696969 },
        { "extractionInputWaveformColor", 0x33808080 },
        { "extractionOutputWaveformColor", 0x99b2b2b2 },
        { "outputGraphZeroLineColor", 0x80ffff00 },
    };

    // Listed in the same order as expected, so index i pairs a field with its value.
    const juce::Colour actual[] = {
        theme.backgroundColor, theme.fontMainColor, theme.fontDim1Color, theme.fontDim2Color,
        theme.fontDim3Color, theme.separatorColor, theme.fontErrorColor, theme.gfxMainColor,
        theme.gfxDim1Color, theme.gfxDim2Color, theme.accent1Color, theme.accent2Color,
        theme.mixEnvelopeColor, theme.sensitivityEnvelopeColor, theme.noiseEnvelopeColor,
        theme.tonalEnvelopeColor, theme.pitchEnvelopeColor, theme.amplitudeEnvelopeColor,
        theme.envelopeLineColor, theme.extractionInputWaveformColor,
        theme.extractionOutputWaveformColor, theme.outputGraphZeroLineColor,
    };

    // Guards that pairing: an entry added to one table but not the other fails to compile.
    static_assert (std::size (expected) == std::size (actual));

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (actual[i].getARGB(), expected[i].second) << expected[i].first;
}

TEST (Theme, TypefaceIsInterMadeOnceAndKept)
{
    Theme theme;

    // The first call creates and caches the typeface, and a second call must return the same
    // object.
    auto first = theme.getThemeTypeface();
    ASSERT_TRUE (first != nullptr);
    EXPECT_EQ (first->getName(), "Inter");
    EXPECT_TRUE (theme.typeface == first);
    EXPECT_TRUE (theme.getThemeTypeface() == first);

    // Held by the record and by 'first' only.
    EXPECT_EQ (first->getReferenceCount(), 2);

    // The typeface really comes from the font data: a glyph has an outline.
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // Looks up the glyph for one character. A single glyph with a non-empty outline shows that
    // real font data was loaded.
    first->getGlyphPositions ("k", glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 1);
    juce::Path outline;
    first->getOutlineForGlyph (glyphs[0], outline);
    EXPECT_FALSE (outline.isEmpty());
}

TEST (Theme, CopiesShareTheTypefaceOnlyWhenItExisted)
{
    Theme original;
    // Copied before any typeface exists, so the copy holds its own null pointer and nothing links
    // it to original.
    Theme earlyCopy (original);
    EXPECT_TRUE (earlyCopy.typeface == nullptr);

    auto originalFace = original.getThemeTypeface();
    EXPECT_TRUE (earlyCopy.typeface == nullptr) << "asking the original must not fill an earlier copy";

    auto earlyFace = earlyCopy.getThemeTypeface();
    EXPECT_TRUE (earlyFace != nullptr);
    EXPECT_TRUE (earlyFace != originalFace) << "an earlier copy makes its own typeface";
    EXPECT_EQ (earlyFace->getName(), originalFace->getName());

    // Copied after creation, so this copy shares the same typeface object.
    Theme lateCopy (original);
    EXPECT_TRUE (lateCopy.typeface == originalFace);

    Theme assigned;
    assigned.margin = 30;
    // Assignment copies every field, which brings margin back to 9, and shares the typeface.
    assigned = original;
    EXPECT_TRUE (assigned.typeface == originalFace);
    EXPECT_EQ (assigned.margin, 9);

    // original, lateCopy, assigned and the local pointer.
    EXPECT_EQ (originalFace->getReferenceCount(), 4);
}

TEST (Theme, SelfAndSharedAssignmentKeepTheReferenceCount)
{
    Theme theme;
    // A raw pointer is kept so the test itself holds no reference. The count of 2 comes from theme
    // and sharing.
    auto* face = theme.getThemeTypeface().get();
    Theme sharing (theme);
    ASSERT_EQ (face->getReferenceCount(), 2);

    auto& alias = theme;
    // Self-assignment must neither add nor drop a reference.
    theme = alias;
    EXPECT_EQ (face->getReferenceCount(), 2);
    EXPECT_TRUE (theme.typeface.get() == face);

    // Assigning a Theme that already shares the same typeface leaves the count at 2.
    sharing = theme;
    EXPECT_EQ (face->getReferenceCount(), 2);
}

TEST (Theme, LastHolderReleasesTheTypeface)
{
    juce::Typeface::Ptr survivor;
    {
        Theme theme;
        // copy is made before any typeface exists, so theme never gets one. The holders are copy,
        // second and survivor, 3 in all.
        Theme copy (theme);
        copy.getThemeTypeface();
        Theme second (copy);
        survivor = second.typeface;
        EXPECT_EQ (survivor->getReferenceCount(), 3);
    }
    // Leaving the scope destroys copy and second, so survivor is the only holder left.
    EXPECT_EQ (survivor->getReferenceCount(), 1);

    Theme replaced;
    replaced.typeface = survivor;
    EXPECT_EQ (survivor->getReferenceCount(), 2);
    // A fresh Theme has a null typeface, so assigning it releases the old one and the count falls
    // from 2 to 1.
    replaced = Theme();
    EXPECT_EQ (survivor->getReferenceCount(), 1);
}
