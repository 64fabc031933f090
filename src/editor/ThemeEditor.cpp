/*
 * Builds a panel whose rows write straight into the edited theme through pointers to its members,
 * calling onChange after each write. The constructor turns the static tables into buttons, sliders
 * and toggles in table order, plus one slider for the fractional graph size. Colour rows open a
 * picker in a call-out box; the panel listens to it and finds the row again by the picker's
 * component ID. The theme must outlive the panel.
 */
#include "editor/ThemeEditor.h"

// Each name is also the component ID of the picker its button opens, which is how
// changeListenerCallback finds the row, so names must stay unique.
const std::array<ThemeEditor::ColourRow, 17> ThemeEditor::colourRows { {
    { "backgroundColor", &Theme::backgroundColor },
    { "fontMainColor", &Theme::fontMainColor },
    { "fontDim1Color", &Theme::fontDim1Color },
    { "fontDim2Color", &Theme::fontDim2Color },
    { "fontDim3Color", &Theme::fontDim3Color },
    { "fontErrorColor", &Theme::fontErrorColor },
    { "gfxMainColor", &Theme::gfxMainColor },
    { "gfxDim1Color", &Theme::gfxDim1Color },
    { "gfxDim2Color", &Theme::gfxDim2Color },
    { "accent1Color", &Theme::accent1Color },
    { "accent2Color", &Theme::accent2Color },
    { "mixEnvelopeColor", &Theme::mixEnvelopeColor },
    { "sensitivityEnvelopeColor", &Theme::sensitivityEnvelopeColor },
    { "envelopeLineColor", &Theme::envelopeLineColor },
    { "extractionInputWaveformColor", &Theme::extractionInputWaveformColor },
    { "extractionOutputWaveformColor", &Theme::extractionOutputWaveformColor },
    { "outputGraphZeroLineColor", &Theme::outputGraphZeroLineColor },
} };

// The third value is the slider's maximum; each of these sliders runs from 1 in steps of 1.
const std::array<ThemeEditor::IntegerRow, 3> ThemeEditor::integerRows { {
    { "fontSizeMain", &Theme::fontSizeMain, 40 },
    { "margin", &Theme::margin, 30 },
    { "gridUnitSlider", &Theme::gridUnit, 30 },
} };

const std::array<ThemeEditor::SwitchRow, 2> ThemeEditor::switchRows { {
    { "baselineGrid", &Theme::baselineGrid },
    { "componentBounds", &Theme::componentBounds },
} };

ThemeEditor::ThemeEditor (Theme* themeToEdit)
    : theme (themeToEdit)
{
    setLookAndFeel (&ownLookAndFeel);

    for (size_t i = 0; i < colourRows.size(); ++i)
    {
        auto& button = colourButtons[i];
        const juce::String rowName (colourRows[i].name);
        // The field is read again at click time, so the picker opens at the theme's current
        // colour.
        auto* field = &(theme->*(colourRows[i].field));

        button.setButtonText (rowName);
        button.onClick = [this, field, rowName] { openColourPicker (*field, rowName); };
        addAndMakeVisible (button);
    }

    for (size_t i = 0; i < integerRows.size(); ++i)
    {
        auto& slider = numberSliders[i];
        const auto& row = integerRows[i];
        auto* field = &(theme->*(row.field));

        slider.setName (row.name);
        slider.setRange (1.0, static_cast<double> (row.maximum), 1.0);
        // Any notification this sends is asynchronous, so it is handled after onValueChange below
        // has been set.
        slider.setValue (static_cast<double> (*field), juce::sendNotificationAsync);
        slider.setTextValueSuffix (" " + juce::String (row.name));
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.onValueChange = [this, field, &slider]
        {
            *field = static_cast<int> (slider.getValue());
            onChange();
        };
        addAndMakeVisible (slider);
    }

    {
        // Slots 0 to 2 belong to the integer rows, so the fractional field takes the fourth
        // slider.
        auto& slider = numberSliders[3];
        auto* field = &theme->graphSizeFactor;

        slider.setName ("graphSizeFactor");
        slider.setRange (0.0, 1.0, 0.001);
        slider.setValue (static_cast<double> (*field), juce::sendNotificationAsync);
        slider.setTextValueSuffix (" graphSizeFactor");
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.onValueChange = [this, field, &slider]
        {
            *field = static_cast<float> (slider.getValue());
            onChange();
        };
        addAndMakeVisible (slider);
    }

    for (size_t i = 0; i < switchRows.size(); ++i)
    {
        auto& toggle = switchButtons[i];
        const auto& row = switchRows[i];
        auto* field = &(theme->*(row.field));

        toggle.setName (row.name);
        toggle.setButtonText (row.name);
        toggle.setToggleState (*field, juce::dontSendNotification);
        toggle.onClick = [this, field, &toggle]
        {
            *field = toggle.getToggleState();
            onChange();
        };
        addAndMakeVisible (toggle);
    }
}

ThemeEditor::~ThemeEditor()
{
    // The call-out box owns each picker and may outlive this panel; a picker already gone reads as
    // null and is skipped.
    for (auto& picker : openPickers)
        if (picker != nullptr)
            picker->removeChangeListener (this);

    // Detaches the look before ownLookAndFeel, a member, is destroyed with the panel.
    setLookAndFeel (nullptr);
}

std::unique_ptr<juce::ColourSelector> ThemeEditor::createColourPicker (juce::Colour current, const juce::String& rowName)
{
    using Options = juce::ColourSelector::ColourSelectorOptions;
    auto selector = std::make_unique<juce::ColourSelector> (Options::showAlphaChannel | Options::showColourAtTop
                                                            | Options::editableColour | Options::showSliders
                                                            | Options::showColourspace);
    selector->setName (rowName);
    selector->setComponentID (rowName);
    selector->setCurrentColour (current, juce::dontSendNotification);
    selector->addChangeListener (this);
    selector->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setSize (300, 400);

    // Dropping pointers to pickers already deleted keeps the list from growing with every click.
    openPickers.removeIf ([] (const auto& picker) { return picker == nullptr; });
    openPickers.add (selector.get());

    return selector;
}

void ThemeEditor::openColourPicker (juce::Colour current, const juce::String& rowName)
{
    // The box takes ownership of the picker and points at this panel's screen bounds; with no
    // parent component it opens on the desktop.
    juce::CallOutBox::launchAsynchronously (createColourPicker (current, rowName), getScreenBounds(), nullptr);
}

void ThemeEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);

    if (selector == nullptr)
        return;

    const auto id = selector->getComponentID();

    for (const auto& row : colourRows)
    {
        // For example, a picker with ID accent1Color writes its colour into the theme's
        // accent1Color; an ID matching no row changes nothing.
        if (id == row.name)
        {
            theme->*(row.field) = selector->getCurrentColour();
            onChange();
            return;
        }
    }
}

void ThemeEditor::resized()
{
    // Rows follow the order children were added: 17 colour buttons, 3 integer sliders, the
    // graph-size slider, then 2 toggles, so the graph-size slider is child 20 at y = 20 * 20 =
    // 400.
    const auto width = juce::jmax (0, getWidth());

    for (int i = 0; i < getNumChildComponents(); ++i)
        getChildComponent (i)->setBounds (0, rowHeight * i, width, rowHeight);
}
