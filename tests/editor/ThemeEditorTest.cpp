/*
 * Tests the theme editor panel. A fixture builds one editor over a default Theme and counts its
 * onChange calls. The tests check the twenty-three child rows in order, their layout, their start
 * values and how edits reach the Theme fields. Number rows report their start values only after
 * the message loop runs, so most tests pump the loop and reset the counter before editing. Colour
 * edits arrive through changeListenerCallback from a ColourSelector whose component ID names the
 * target field, and a picker from createColourPicker must stop reporting once the panel is gone.
 */
#include "editor/ThemeEditor.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// The widget type each row must have, checked by dynamic_cast in the order test.
enum class RowKind { colour, number, toggle };

struct ExpectedRow
{
    const char* name;
    RowKind kind;
};

// The expected rows in child order: seventeen colour buttons, four sliders and two toggles, 23 in
// all, so children 21 and 22 are the toggles used later. Some Theme colour fields, such as
// separatorColor and noiseEnvelopeColor, have no row.
const ExpectedRow expectedRows[] = {
    { "backgroundColor", RowKind::colour },
    { "fontMainColor", RowKind::colour },
    { "fontDim1Color", RowKind::colour },
    { "fontDim2Color", RowKind::colour },
    { "fontDim3Color", RowKind::colour },
    { "fontErrorColor", RowKind::colour },
    { "gfxMainColor", RowKind::colour },
    { "gfxDim1Color", RowKind::colour },
    { "gfxDim2Color", RowKind::colour },
    { "accent1Color", RowKind::colour },
    { "accent2Color", RowKind::colour },
    { "mixEnvelopeColor", RowKind::colour },
    { "sensitivityEnvelopeColor", RowKind::colour },
    { "envelopeLineColor", RowKind::colour },
    { "extractionInputWaveformColor", RowKind::colour },
    { "extractionOutputWaveformColor", RowKind::colour },
    { "outputGraphZeroLineColor", RowKind::colour },
    { "fontSizeMain", RowKind::number },
    { "margin", RowKind::number },
    { "gridUnitSlider", RowKind::number },
    { "graphSizeFactor", RowKind::number },
    { "baselineGrid", RowKind::toggle },
    { "componentBounds", RowKind::toggle },
};

class ThemeEditorTest : public ::testing::Test
{
protected:
    // Counting starts at construction, so the asynchronous start reports of the number rows are
    // counted too.
    ThemeEditorTest()
    {
        panel.onChange = [this] { ++changes; };
    }

    // Finds a row by component name or, failing that, by button text, because colour rows are
    // checked only by their button text. Returns nullptr when nothing matches, which the callers'
    // assertions catch.
    juce::Component* row (const char* name)
    {
        for (auto* child : panel.getChildren())
            if (child->getName() == name || (dynamic_cast<juce::Button*> (child) != nullptr
                                             && dynamic_cast<juce::Button*> (child)->getButtonText() == name))
                return child;

        return nullptr;
    }

    // theme is declared before panel, so it is constructed first and outlives the editor that
    // points at it.
    Theme theme;
    ThemeEditor panel { &theme };
    int changes = 0;
};
}

TEST_F (ThemeEditorTest, RowsAreChildrenInOrderWithTheirNames)
{
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of the table.
    ASSERT_EQ (panel.getNumChildComponents(), static_cast<int> (std::size (expectedRows)));

    for (int i = 0; i < panel.getNumChildComponents(); ++i)
    {
        auto* child = panel.getChildComponent (i);
        const auto& expected = expectedRows[i];
        SCOPED_TRACE (expected.name);
        EXPECT_TRUE (child->isVisible());

        switch (expected.kind)
        {
            case RowKind::colour:
            {
                auto* button = dynamic_cast<juce::TextButton*> (child);
                ASSERT_NE (button, nullptr);
                EXPECT_EQ (button->getButtonText(), expected.name);
                break;
            }
            case RowKind::number:
            {
                auto* slider = dynamic_cast<juce::Slider*> (child);
                ASSERT_NE (slider, nullptr);
                EXPECT_EQ (slider->getName(), expected.name);
                EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearHorizontal);
                break;
            }
            case RowKind::toggle:
            {
                auto* toggle = dynamic_cast<juce::ToggleButton*> (child);
                ASSERT_NE (toggle, nullptr);
                EXPECT_EQ (toggle->getName(), expected.name);
                EXPECT_EQ (toggle->getButtonText(), expected.name);
                break;
            }
        }
    }
}

TEST_F (ThemeEditorTest, PanelKeepsTheFrameworksOwnLook)
{
    // The parent gets a different look, so the test can tell whether the panel inherits it. The
    // panel must keep a LookAndFeel_V4 of its own and pass it on to its children.
    juce::LookAndFeel_V4 elsewhere;
    juce::Component parent;
    parent.setLookAndFeel (&elsewhere);
    parent.addChildComponent (panel);

    EXPECT_NE (&panel.getLookAndFeel(), &elsewhere);
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&panel.getLookAndFeel()), nullptr);
    EXPECT_EQ (&panel.getChildComponent (0)->getLookAndFeel(), &panel.getLookAndFeel());

    // The panel belongs to the fixture and outlives this parent, so it is detached here, and the
    // parent's look is cleared before elsewhere goes out of scope.
    parent.removeChildComponent (&panel);
    parent.setLookAndFeel (nullptr);
}

TEST_F (ThemeEditorTest, RowsAreStackedTwentyPixelsHighAcrossThePanel)
{
    // A zero width shows that rows take whatever width the panel has, even none. Row i sits at y =
    // 20 * i whatever the width.
    for (const int width : { 300, 0 })
    {
        panel.setSize (width, 600);

        for (int i = 0; i < panel.getNumChildComponents(); ++i)
            EXPECT_EQ (panel.getChildComponent (i)->getBounds(), juce::Rectangle<int> (0, 20 * i, width, 20))
                << "row " << i << " at width " << width;
    }

    // The last of the 23 rows ends at 22 * 20 + 20 = 460, which leaves the rest of the 600-pixel
    // panel empty.
    EXPECT_EQ (panel.getChildComponent (22)->getBottom(), 460);
}

TEST_F (ThemeEditorTest, NumberRowsShowValueAndNameAndReportTheirStartOnce)
{
    auto* margin = dynamic_cast<juce::Slider*> (row ("margin"));
    auto* factor = dynamic_cast<juce::Slider*> (row ("graphSizeFactor"));
    auto* fontSize = dynamic_cast<juce::Slider*> (row ("fontSizeMain"));
    auto* grid = dynamic_cast<juce::Slider*> (row ("gridUnitSlider"));
    ASSERT_TRUE (margin != nullptr && factor != nullptr && fontSize != nullptr && grid != nullptr);

    // The slider text is the value followed by the row's name, and margin starts at the Theme
    // default 9.
    EXPECT_EQ (margin->getTextFromValue (margin->getValue()), "9 margin");
    EXPECT_EQ (margin->getMinimum(), 1.0);
    EXPECT_EQ (margin->getMaximum(), 30.0);
    EXPECT_EQ (fontSize->getMaximum(), 40.0);
    EXPECT_EQ (grid->getValue(), 9.0);
    EXPECT_EQ (factor->getMinimum(), 0.0);
    EXPECT_EQ (factor->getMaximum(), 1.0);
    // graphSizeFactor moves in steps of 0.001, which the store test relies on.
    EXPECT_DOUBLE_EQ (factor->getInterval(), 0.001);
    EXPECT_NEAR (factor->getValue(), 0.2, 1e-12);

    EXPECT_EQ (changes, 0) << "the start values arrive asynchronously";
    // After the loop runs, each of the four number rows has reported its start value once, and
    // storing those values leaves the Theme defaults unchanged.
    testing_support::runMessageLoopFor (100);
    EXPECT_EQ (changes, 4);
    EXPECT_EQ (theme.margin, 9);
    EXPECT_EQ (theme.gridUnit, 9);
    EXPECT_EQ (theme.fontSizeMain, 36);
    EXPECT_FLOAT_EQ (theme.graphSizeFactor, 0.2f);
}

TEST_F (ThemeEditorTest, NumberRowsStoreIntoTheirFields)
{
    // Pump the loop first, so the start reports are done and do not add to the three edits counted
    // here.
    testing_support::runMessageLoopFor (50);
    changes = 0;

    // Synchronous notification lets the store be checked without the message loop. Setting
    // gridUnit must leave margin untouched, so each row writes only its own field.
    dynamic_cast<juce::Slider*> (row ("gridUnitSlider"))->setValue (17.0, juce::sendNotificationSync);
    EXPECT_EQ (theme.gridUnit, 17);
    EXPECT_EQ (theme.margin, 9);

    dynamic_cast<juce::Slider*> (row ("fontSizeMain"))->setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (theme.fontSizeMain, 40);

    // The 0.001 interval snaps 0.6254 to 0.625 before it is stored.
    dynamic_cast<juce::Slider*> (row ("graphSizeFactor"))->setValue (0.6254, juce::sendNotificationSync);
    EXPECT_NEAR (theme.graphSizeFactor, 0.625f, 1e-6f);

    EXPECT_EQ (changes, 3);
}

TEST_F (ThemeEditorTest, SwitchRowsStartFromTheFieldAndStoreClicks)
{
    // The field is set before the second editor is built, so its toggles must show the values read
    // at construction: baselineGrid false and componentBounds true.
    theme.componentBounds = true;
    ThemeEditor second (&theme);
    int secondChanges = 0;
    second.onChange = [&secondChanges] { ++secondChanges; };

    auto* baseline = dynamic_cast<juce::ToggleButton*> (second.getChildComponent (21));
    auto* bounds = dynamic_cast<juce::ToggleButton*> (second.getChildComponent (22));
    ASSERT_TRUE (baseline != nullptr && bounds != nullptr);
    EXPECT_FALSE (baseline->getToggleState());
    EXPECT_TRUE (bounds->getToggleState());

    testing_support::runMessageLoopFor (50);
    secondChanges = 0;

    // JUCE delivers triggerClick asynchronously, so the test waits up to two seconds for each
    // change report. Each click flips the stored field.
    baseline->triggerClick();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return secondChanges == 1; }, 2000));
    EXPECT_TRUE (theme.baselineGrid);

    bounds->triggerClick();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return secondChanges == 2; }, 2000));
    EXPECT_FALSE (theme.componentBounds);
}

TEST_F (ThemeEditorTest, ColourChangesGoToTheRowNamedByTheSelectorsId)
{
    testing_support::runMessageLoopFor (50);
    changes = 0;

    juce::ColourSelector selector;
    // The selector's component ID picks the Theme field, so a selector made here, not opened by
    // the panel, still routes by that ID.
    selector.setComponentID ("envelopeLineColor");
    selector.setCurrentColour (juce::Colour (0x40123456), juce::dontSendNotification);
    // Called directly, so no message loop is needed. The full ARGB value, alpha 0x40 included,
    // must be stored.
    panel.changeListenerCallback (&selector);

    EXPECT_EQ (theme.envelopeLineColor.getARGB(), 0x40123456u) << "the picked alpha is kept";
    EXPECT_EQ (changes, 1);

    // An ID with no row leaves that field at its default 0xfffc979c and reports no change.
    selector.setComponentID ("noiseEnvelopeColor"); // a field without a row
    selector.setCurrentColour (juce::Colour (0xff010203), juce::dontSendNotification);
    panel.changeListenerCallback (&selector);
    EXPECT_EQ (theme.noiseEnvelopeColor.getARGB(), 0xfffc979cu);
    EXPECT_EQ (changes, 1);

    // A broadcaster that is not a ColourSelector is ignored.
    juce::ChangeBroadcaster other;
    panel.changeListenerCallback (&other);
    EXPECT_EQ (changes, 1);
}

TEST_F (ThemeEditorTest, ColourPickerStartsOnTheFieldAndStoresItsEdits)
{
    testing_support::runMessageLoopFor (50);
    changes = 0;
    // The field is set after construction, so the picker must read the field when it is created.
    theme.accent2Color = juce::Colour (0xff336699);

    auto* button = dynamic_cast<juce::TextButton*> (row ("accent2Color"));
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->onClick != nullptr);

    // The picker carries the field name as both its name and its component ID, which is how
    // changeListenerCallback later finds the field.
    auto selector = panel.createColourPicker (theme.accent2Color, "accent2Color");
    EXPECT_EQ (selector->getName(), "accent2Color");
    EXPECT_EQ (selector->getComponentID(), "accent2Color");
    EXPECT_EQ (selector->getCurrentColour().getARGB(), 0xff336699u);
    EXPECT_EQ (selector->getWidth(), 300);
    EXPECT_EQ (selector->getHeight(), 400);
    EXPECT_EQ (selector->findColour (juce::ColourSelector::backgroundColourId), juce::Colours::transparentBlack);

    // Creating the picker must send no change.
    testing_support::runMessageLoopFor (50);
    EXPECT_EQ (changes, 0) << "opening a picker edits nothing";

    // This call gives no dontSendNotification, so the selector broadcasts asynchronously, hence
    // the wait.
    selector->setCurrentColour (juce::Colour (0x80abcdef));
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return changes == 1; }, 2000));
    EXPECT_EQ (theme.accent2Color.getARGB(), 0x80abcdefu) << "the picked alpha is kept";
}

TEST (ThemeEditorLifetime, PickerOutlivingThePanelNoLongerReportsToIt)
{
    Theme theme;
    auto panel = std::make_unique<ThemeEditor> (&theme);
    testing_support::runMessageLoopFor (50);

    auto selector = panel->createColourPicker (theme.backgroundColor, "backgroundColor");
    // The picker outlives the panel. After reset its edits must not reach the theme, which keeps
    // the default 0xff000000 from the palette test.
    panel.reset();

    selector->setCurrentColour (juce::Colour (0xff445566));
    testing_support::runMessageLoopFor (50);

    EXPECT_EQ (theme.backgroundColor.getARGB(), 0xff000000u);
}
