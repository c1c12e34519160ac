// The update check: the worker's result, the pill and the update dialog.

#include "app/window/MainComponent.h"
#include "app/look/StyledDialog.h"
#include "app/platform/Platform.h"
#include "app/shell/TavroApplication.h"

// The check answers through a callback that can come after the window has closed, so the lambda
// holds a SafePointer and its own copies of version and manual. manual tells a check the user
// asked for from one run in the background, and handleUpdateResult stays silent in more cases for
// the latter.
void MainComponent::checkForUpdates (bool manual)
{
    const juce::String version (TavroApplication::version);
    UpdateChecker::check (version, [safe = SafePointer<MainComponent> (this), version, manual] (UpdateChecker::Result result)
    {
        if (safe != nullptr)
            safe->handleUpdateResult (result, version, manual);
    }, updateFeed);
}

void MainComponent::handleUpdateResult (const UpdateChecker::Result& result, const juce::String& currentVersion, bool manual)
{
    if (! result.ok)
    {
        // Only a manual check reports a failure; otherwise the window stays as it was, including a
        // pill already showing.
        if (manual)
            confirmDialog ("Check for updates", "Could not check for updates.\nCheck your internet connection and try again.",
                           "OK", nullptr);
        return;
    }

    if (! result.newer)
    {
        if (manual)
            confirmDialog ("Check for updates", "You have the latest version (" + currentVersion + ").", "OK", nullptr);
        return;
    }

    // A skipped version is held back only from automatic checks; a manual one shows it again.
    if (! manual)
        if (auto* props = store(); props != nullptr && props->getValue ("update.skipped") == result.version)
            return;

    // Kept in members because showUpdateDialog and its button callbacks read them after this
    // result is gone.
    updateUrl = result.url;
    updateVersion = result.version;
    updateCurrentVersion = currentVersion;
    updatePill.setVisible (true);
    resized();

    if (manual)
        showUpdateDialog();
}

void MainComponent::showUpdateDialog()
{
    // Skipping a version clears updateVersion, so the dialog stays shut until another check finds
    // a newer one.
    if (updateVersion.isEmpty())
        return;

    auto safe = SafePointer<MainComponent> (this);
    auto dialog = std::make_unique<StyledDialog> (
        "Tavro " + updateVersion + " is available.\nYou have " + updateCurrentVersion + ".", nullptr, "Download", true,
        [safe] (const juce::String&)
        {
            // The shell-free opener: the address came from the network.
            if (safe != nullptr)
                Platform::openWithDesktop (safe->updateUrl.toStdString());
        },
        "Later", "Skip this version",
        [safe]
        {
            if (safe == nullptr)
                return;
            if (auto* props = safe->store())
            {
                // handleUpdateResult compares this exact text, so a later release with another
                // version string is offered again.
                props->setValue ("update.skipped", safe->updateVersion);
                safe->saveSettings();
            }
            safe->updatePill.setVisible (false);
            safe->updateVersion.clear();
        });
    showStyledDialog (this, "Update available", std::move (dialog));
}
