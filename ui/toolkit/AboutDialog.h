#pragma once

#include <memory>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/toolkit/DrawableButton.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/TextButton.h"

// Where the about box's links and notice come from: settings of the build.
#ifndef VANTOR_HOME_PAGE
 #define VANTOR_HOME_PAGE "https://example.com/"
#endif
#ifndef VANTOR_CONTACT_ADDRESS
 #define VANTOR_CONTACT_ADDRESS "support@example.com"
#endif
#ifndef VANTOR_NOTICE_LINE
 #define VANTOR_NOTICE_LINE "Vantor"
#endif

// The panel of the about action: logo, version, optionally the installation id, the contact
// and home-page links, the format, the notice line and the credits page.
class AboutDialog : public juce::Component, public Object
{
public:
    AboutDialog (juce::PropertiesFile& settings, bool showInstallId);
    ~AboutDialog() override;

    juce::String getTypeName() const override { return "AboutDialog"; }

    void showAcknowledgements();

    void resized() override;
    void parentHierarchyChanged() override;

    // A link opened through the system launcher, never through a shell.
    class Link : public juce::HyperlinkButton
    {
    public:
        Link (const juce::String& linkText, const juce::URL& target) : juce::HyperlinkButton (linkText, target) {}
        void clicked() override;
    };

    Label& getVersionLabel() { return versionLabel; }
    Label& getFormatLabel() { return formatLabel; }
    Label& getNoticeLabel() { return noticeLabel; }
    Link& getHomePageLink() { return homePageLink; }
    Link& getContactLink() { return contactLink; }
    TextButton& getCreditsButton() { return creditsButton; }
    juce::TextEditor* getInstallIdField() { return installIdField.get(); }
    juce::TextEditor& getCreditsView() { return creditsView; }
    bool showsCredits() const noexcept { return creditsPage; }

private:
    DrawableButton logo { {} };
    Label versionLabel;
    std::unique_ptr<juce::TextEditor> installIdField;
    Link homePageLink;
    Link contactLink;
    Label formatLabel, noticeLabel;
    TextButton creditsButton;
    juce::TextEditor creditsView;
    bool creditsPage = false;
};
