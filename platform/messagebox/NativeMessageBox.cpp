#include "platform/messagebox/NativeMessageBox.h"

namespace
{
// Button command ids start at 1: the framework's modal result 0 means "closed without a button".
constexpr int firstCommandId = 1;
} // namespace

class NativeMessageBox::Window : public juce::AlertWindow
{
public:
    Window (const ExtendedMessageBoxOptions& options)
        : juce::AlertWindow (options.getOptions().getTitle(), options.getOptions().getMessage(), juce::MessageBoxIconType::WarningIcon)
    {
        setEscapeKeyCancels (false);
        const auto framework = options.getOptions();

        if (options.getShowToggle())
        {
            toggle.setButtonText (options.getToggleText().isNotEmpty() ? options.getToggleText() : TRANS ("Don't ask again"));
            toggle.setToggleState (options.getToggleState(), juce::dontSendNotification);
            toggle.setSize (juce::jmax (240, toggle.getBestWidthForHeight (24)), 24);
            addCustomComponent (&toggle);
        }

        if (framework.getNumButtons() == 0)
            addButton (TRANS ("OK"), firstCommandId);
        else
            for (int i = 0; i < framework.getNumButtons(); ++i)
                addButton (framework.getButtonText (i), firstCommandId + i);
    }

    ~Window() override
    {
        removeCustomComponent (0);
    }

    // The window manager's close button answers nothing: only a button closes the box.
    void userTriedToCloseWindow() override {}

    bool isTicked() const { return toggle.getToggleState(); }

private:
    struct Toggle : juce::ToggleButton
    {
        int getBestWidthForHeight (int height)
        {
            juce::Font font ((float) height * 0.7f);
            return font.getStringWidth (getButtonText()) + height + 8;
        }
    };

    Toggle toggle;
};

void NativeMessageBox::show (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer)
{
    auto* box = new NativeMessageBox (options, std::move (answer));
    box->triggerAsyncUpdate();
}

NativeMessageBox::NativeMessageBox (const ExtendedMessageBoxOptions& o, MessageBoxAnswer a)
    : options (o), answer (std::move (a))
{
}

NativeMessageBox::~NativeMessageBox()
{
    cancelPendingUpdate();
    window.reset();
}

void NativeMessageBox::handleAsyncUpdate()
{
    const bool canShow = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();

    if (canShow)
    {
        window = std::make_unique<Window> (options);
        static_cast<juce::TopLevelWindow&> (*window).addToDesktop();

        if (window->getPeer() != nullptr)
        {
            window->centreWithSize (window->getWidth(), window->getHeight());
            window->setVisible (true);
            window->toFront (true);
            window->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int result) {
                // Closed without a button (the program quits): as a box that could not be shown.
                if (result < firstCommandId)
                    finish (1, false);
                else
                    finish (result - firstCommandId, window != nullptr && window->isTicked());
            }), false);
            return;
        }
    }

    finish (1, false);
}

void NativeMessageBox::finish (int button, bool checked)
{
    if (answered)
        return;
    answered = true;

    if (window != nullptr)
        window->setVisible (false);

    // The answer may open the next box; this one goes after the framework's modal loop has let go of its window.
    auto callback = std::move (answer);
    juce::MessageManager::callAsync ([this] { delete this; });

    if (callback)
        callback (button, checked);
}
