#include "EditorTestSupport.h"

#include "PaintTestHelpers.h"
#include "RepaintRecorder.h"

#include "support/MessageLoop.h"

using editor_testing::EditorTest;

namespace
{
constexpr juce::uint32 black = 0xff000000;

// Whether any pixel of the area is far from black.
bool anyPainted (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.2f)
                return true;

    return false;
}

// Whether any pixel of the area is a strong red (the alert text).
bool anyRed (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() > 128 && c.getGreen() < 40 && c.getBlue() < 40)
                return true;
        }
    }

    return false;
}
}

TEST_F (EditorTest, FreshEditorPaintsItsBackgroundAndDisabledControls)
{
    openEditor();
    const auto image = paint_test::snapshot (*editor);
    ASSERT_EQ (image.getWidth(), 990);
    ASSERT_EQ (image.getHeight(), 504);

    EXPECT_EQ (paint_test::argbAt (image, 0, 0), black);
    EXPECT_EQ (paint_test::argbAt (image, 989, 503), black);

    // The logo and the file button's invitation are there.
    EXPECT_TRUE (anyPainted (image, editor->header.getBounds()));
    EXPECT_TRUE (anyPainted (image, editor->fileButton.getBounds()));
    // The input view shows its hint on its own background.
    EXPECT_TRUE (anyPainted (image, editor->inputComponent.getBounds()));

    // A disabled square toggle shows a D2 outline; the disabled output view draws nothing.
    const auto recover = editor->recoverToggle.getBounds();
    EXPECT_EQ (paint_test::argbAt (image, recover.getX(), recover.getCentreY()), editor->theme.fontDim2Color.getARGB());
    EXPECT_FALSE (anyPainted (image, editor->outputComponent.getBounds()));
    // Nothing of the alert label while it has nothing to say.
    EXPECT_FALSE (anyRed (image, editor->alertLabel.getBounds()));
}

TEST_F (EditorTest, EditorAfterASuccessPaintsTheResultControlsAtTheirPlaces)
{
    openEditor();
    dropKickAndWaitForResult();
    ASSERT_EQ (editor->getWidth(), 990);
    const auto image = paint_test::snapshot (*editor);

    // The separators, one pixel in the middle of their rows.
    const auto separator = editor->theme.separatorColor.getARGB();
    EXPECT_EQ (paint_test::argbAt (image, 500, 184), separator);
    EXPECT_EQ (paint_test::argbAt (image, 500, 183), black);
    EXPECT_EQ (paint_test::argbAt (image, 500, 185), black);
    EXPECT_EQ (paint_test::argbAt (image, 500, 463), separator);

    // The ticked recover toggle (351, 194) fills its 8 px box in the mix colour.
    EXPECT_EQ (paint_test::argbAt (image, 354, 202), editor->theme.mixEnvelopeColor.getARGB());
    // The unticked noise toggle (270, 212) outlines its box in D1, and its inside stays dark.
    EXPECT_EQ (paint_test::argbAt (image, 270, 220), editor->theme.fontDim1Color.getARGB());
    EXPECT_EQ (paint_test::argbAt (image, 273, 220), black);
    // The ticked autoplay toggle (909, 436) in the widget's own colour.
    EXPECT_EQ (paint_test::argbAt (image, 912, 444), editor->theme.fontDim1Color.getARGB());

    // The status line and the gain box's caption have text; the output view shows the result.
    EXPECT_TRUE (anyPainted (image, editor->statusLabel.getBounds()));
    EXPECT_TRUE (anyPainted (image, editor->gainBox.getBounds()));
    EXPECT_TRUE (anyPainted (image, editor->outputComponent.getBounds()));

    // The 2 px below the bottom row stay empty.
    EXPECT_FALSE (anyPainted (image, { 0, 493, 990, 11 }));
}

TEST_F (EditorTest, AFailureShowsItsMessageBesideTheDisabledOutputControls)
{
    openEditor();
    dropKickAndWaitForResult();
    deliverOutcome (false, "the selected area is too short");

    const auto image = paint_test::snapshot (*editor);
    const auto alert = editor->alertLabel.getBounds();
    ASSERT_FALSE (alert.isEmpty());
    EXPECT_TRUE (anyRed (image, alert));
    // Every other control stays clear of the message.
    for (auto* c : editor->getChildren())
    {
        if (c != &editor->alertLabel && c->isVisible() && c != editor->bubbleMessage.get())
        {
            EXPECT_FALSE (c->getBounds().intersects (alert)) << c->getName();
        }
    }

    // The save button's icon dims with it: nothing white left in its area.
    const auto save = editor->saveButton.getBounds();
    bool white = false;
    for (int y = save.getY(); y < save.getBottom(); ++y)
        for (int x = save.getX(); x < save.getRight(); ++x)
            white = white || image.getPixelAt (x, y).getBrightness() > 0.9f;
    EXPECT_FALSE (white);

    // A success hides the message again.
    deliverOutcome (true);
    EXPECT_FALSE (anyRed (paint_test::snapshot (*editor), alert));
}

TEST_F (EditorTest, AnOutcomeRepaintsTheAlertWhenItsMessageChangesOrGoes)
{
    struct Case
    {
        const char* name;
        bool secondSucceeds;
        const char* secondMessage;
    };

    const Case cases[] = {
        { "a success after a failure", true, "" },
        { "a failure with another message", false, "the file holds no audio" },
    };

    openEditor();
    RepaintRecorder recorder (*editor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        deliverOutcome (false, "the selected area is too short");
        ASSERT_TRUE (editor->alertLabel.isEnabled());
        recorder.clear();

        deliverOutcome (c.secondSucceeds, c.secondMessage);

        EXPECT_TRUE (recorder.repaintedAll (editor->alertLabel.getBounds()));
    }
}

TEST_F (EditorTest, EditorShowsInARealWindow)
{
    openEditor();
    editor->addToDesktop (0);
    editor->setVisible (true);
    testing_support::runMessageLoopFor (50);

    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 990);
    EXPECT_EQ (editor->getPeer()->getBounds().getHeight(), 504);

    // The resizing corner is the framework's, attached by the editor.
    bool hasCorner = false;
    for (auto* c : editor->getChildren())
        hasCorner = hasCorner || dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr;
    EXPECT_TRUE (hasCorner);

    editor->removeFromDesktop();
}
