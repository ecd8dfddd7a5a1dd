/*
 * Builds the about panel, whose main page can be swapped for a credits page. The constructor fills
 * the main page and sets the size, showAcknowledgements brings in the credits text and sets
 * creditsPage, and resized reads that flag to choose the grid's rows. No method here clears the
 * flag again. The installation id field exists only when the caller asked for it, so later code
 * checks it for null.
 */
#include "ui/toolkit/AboutDialog.h"

#include "platform/launcher/SystemLauncher.h"
#include "platform/plugin/PluginEnvironment.h"
#include "ui/toolkit/ResourceLoader.h"
#include "ui/toolkit/WrapperTypeName.h"

namespace
{
juce::String fullVersion()
{
   #ifdef JucePlugin_VersionString
    return JucePlugin_VersionString;
   #else
    return "2.1.1";
   #endif
}

// "2.1" of "2.1.1".
juce::String shortVersion()
{
    // "2.1.1" splits into "2", "1" and "1" and gives "2.1". A version without a dot, such as "2",
    // is returned whole.
    const auto parts = juce::StringArray::fromTokens (fullVersion(), ".", {});
    return parts.size() >= 2 ? parts[0] + "." + parts[1] : fullVersion();
}
} // namespace

void AboutDialog::Link::clicked()
{
    // Replaces the base class's own launch, for the web and the mailto link alike. The false
    // leaves out query parameters held by the URL.
    SystemLauncher::current().openInSystem (getURL().toString (false));
}

AboutDialog::AboutDialog (juce::PropertiesFile& settings, bool showInstallId)
    : homePageLink (VANTOR_HOME_PAGE, juce::URL (VANTOR_HOME_PAGE)),
      contactLink (VANTOR_CONTACT_ADDRESS, juce::URL (juce::String ("mailto:") + VANTOR_CONTACT_ADDRESS))
{
    logo.setButtonStyle (juce::DrawableButton::ImageFitted);
    logo.setIconName ("Logo.svg");
    logo.setTinted();

    versionLabel.setText (shortVersion() + " (Build Number: " + fullVersion() + ")", juce::dontSendNotification);
    const auto smallFont = versionLabel.getFont().withHeight (12.0f);

    if (showInstallId)
    {
        installIdField = std::make_unique<juce::TextEditor>();
        // Set before the text, because a TextEditor's font applies only to text inserted later.
        installIdField->setFont (smallFont);
        installIdField->setText (settings.getValue ("UUID"), false);
        installIdField->setReadOnly (true);
        installIdField->setJustification (juce::Justification::centred);
        for (const int id : { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                              juce::TextEditor::backgroundColourId })
            installIdField->setColour (id, juce::Colour (0x00000000));
        addAndMakeVisible (*installIdField);
    }

    formatLabel.setText ("Plugin Type: " + getWrapperTypeName (PluginEnvironment::getWrapperType()), juce::dontSendNotification);
    noticeLabel.setText (VANTOR_NOTICE_LINE, juce::dontSendNotification);
    for (auto* label : { &versionLabel, &formatLabel, &noticeLabel })
        label->setJustificationType (juce::Justification::centred);

    for (auto* link : { &homePageLink, &contactLink })
    {
        // The false keeps the font at its height of 12 instead of scaling it to the row.
        link->setFont (smallFont, false, juce::Justification::centred);
    }

    creditsButton.setButtonText (TRANS ("Acknowledgements..."));
    creditsButton.clicked.connect (this, [this] { showAcknowledgements(); });

    for (juce::Component* c : std::initializer_list<juce::Component*> { &logo, &versionLabel, &contactLink, &homePageLink,
                                                                       &formatLabel, &noticeLabel, &creditsButton })
        addAndMakeVisible (c);

    // Comes last, since it triggers resized, which lays out the children set up above.
    setSize (300, installIdField != nullptr ? 235 : 200);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::parentHierarchyChanged()
{
    if (installIdField == nullptr)
        return;

    // Done here rather than in the constructor, because the look-and-feel can come from a parent.
    // setColour does not recolour text already in the editor, hence the second call below.
    const auto colour = findColour (juce::Label::textColourId, false);
    installIdField->setColour (juce::TextEditor::textColourId, colour);
    installIdField->applyColourToAllText (colour);
}

void AboutDialog::showAcknowledgements()
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &contactLink, &homePageLink, &formatLabel,
                                                                       &noticeLabel, &creditsButton })
        c->setVisible (false);

    addAndMakeVisible (creditsView);
    creditsView.setMultiLine (true, true);
    creditsView.setReadOnly (true);
    const auto text = ResourceLoader::loadNamedResource ("Acknowledgements.txt");
    creditsView.setText (juce::String::fromUTF8 ((const char*) text.getData(), (int) text.getSize()), false);

    // Must be set before setSize, whose resized call would otherwise lay out the main page again.
    creditsPage = true;
    setSize (500, 300);
}

void AboutDialog::resized()
{
    using Fr = juce::Grid::Fr;
    using Px = juce::Grid::Px;
    using Track = juce::Grid::TrackInfo;

    juce::Grid grid;
    grid.templateColumns = { Track (Fr (1)) };
    // Adds one row and one item together, so automatic placement in the single column puts each
    // component in its own row.
    const auto add = [&] (Track track, juce::Component& c, juce::GridItem::Margin margin = {})
    {
        grid.templateRows.add (track);
        grid.items.add (juce::GridItem (c).withMargin (margin));
    };

    add (Track (Px (50)), logo, juce::GridItem::Margin (5));
    if (creditsPage)
        add (Track (Fr (1)), creditsView);
    else
    {
        // The Fr rows share what the fixed 50 and 20 leave: with the id field (235 - 70) / 6 =
        // 27.5 each, without it (200 - 70) / 5 = 26.
        add (Track (Fr (1)), versionLabel);
        if (installIdField != nullptr)
            add (Track (Fr (1)), *installIdField);
        add (Track (Fr (1)), contactLink, juce::GridItem::Margin (6, 0, 0, 0));
        add (Track (Fr (1)), homePageLink);
        add (Track (Fr (1)), formatLabel, juce::GridItem::Margin (6, 0, 0, 0));
        add (Track (Fr (1)), noticeLabel, juce::GridItem::Margin (6, 0, 6, 0));
        add (Track (Px (20)), creditsButton);
    }
    grid.performLayout (getLocalBounds());
}
