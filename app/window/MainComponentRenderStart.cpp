// The main component's side of rendering: the render preferences, the
// engine guard and the start of a job.

#include "app/window/MainComponent.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/render/RenderCalibrationContent.h"
#include "app/render/RenderWindow.h"
#include "render/RenderStart.h"

// Loads and saves the render preferences, starts render jobs and opens the render and calibration
// windows. The render window works through callbacks in a RenderContext, and its start request
// arrives in startRender(), which either returns a refusal text or creates renderJob. Jobs through
// the devices and the calibration window share one RenderEngine, created on first use, so each is
// refused while the other is present. A delay found by calibration goes into renderPrefs, where
// the render window can fetch it through loadPrefs.
void MainComponent::loadRenderPrefs()
{
    if (auto* props = store())
        renderPrefs = RenderPrefs::fromProperties (*props);
}

void MainComponent::saveRenderPrefs()
{
    // Clamped in the member itself, so the value in memory and the stored one agree.
    renderPrefs.delayMs = clampRenderDelayMs (renderPrefs.delayMs);
    if (auto* props = store())
    {
        renderPrefs.toProperties (*props);
        AtomicSettingsFile::save (*props);
    }
}

bool MainComponent::renderEngineOpen() const noexcept
{
    // Existing and open are different states: a finished job closes the engine but leaves the
    // object for the next one.
    return renderEngine != nullptr && renderEngine->isOpen();
}

// Returns an empty string once the job exists, otherwise the reason for the refusal. Playback is
// stopped only after the last check, so a refused start leaves a playing song alone.
juce::String MainComponent::startRender (const RenderOptions& options)
{
    RenderStartRules rules;
    rules.jobExists = renderJob != nullptr;
    rules.calibrationOpen = calibrationWindow != nullptr;
    if (auto refusal = rules.refusal(); refusal.isNotEmpty())
        return refusal;

    // Hides the member function of the same name inside this method. It also drops the previous
    // job's last status, so the new job does not start with an old result.
    auto stopPlayback = [this]
    {
        mixer.pause();
        transportRunning = false;
        setPlayButtonText (false);
        lastRenderStatus = RenderStatus();
    };

    if (options.internal)
    {
        // An internal render takes the SoundFont, synth settings and normalize switch as they
        // stand now; later changes in the main window do not alter this copy.
        auto copy = options;
        copy.soundFontPath = mixer.getSoundFontPath();
        copy.synth = mixer.getSynthSettings();
        copy.normalize = normalizeToggle.getToggleState();
        if (auto refusal = RenderStartRules::internalRefusal (copy.soundFontPath); refusal.isNotEmpty())
            return refusal;

        stopPlayback();
        // A null engine: the internal render opens no MIDI output or audio input.
        renderJob = std::make_unique<RenderJob> (nullptr, std::move (copy));
        return {};
    }

    if (renderEngine == nullptr)
        renderEngine = std::make_unique<RenderEngine> (deviceManager);

    juce::String error;
    // Opened before playback stops, because this step can still fail.
    if (! renderEngine->open (options.midiOut, options.inputDevice, options.input, error))
        return error;

    stopPlayback();
    auto copy = options;
    copy.delayMs = clampRenderDelayMs (copy.delayMs);
    // The job gets a plain pointer, so renderEngine has to outlive it; collectFinishedRenderJob()
    // likewise deletes the job before it closes the engine.
    renderJob = std::make_unique<RenderJob> (renderEngine.get(), std::move (copy));
    return {};
}

void MainComponent::showRenderWindow()
{
    if (renderWindow != nullptr)
    {
        renderWindow->toFront (true);
        return;
    }

    // The window is deleted before this component; the safe pointer covers
    // anything that runs later all the same.
    SafePointer<MainComponent> safe (this);
    RenderContext context;
    context.deviceManager = &deviceManager;
    context.prefs = renderPrefs;
    context.savePrefs = [safe] (const RenderPrefs& p)
    {
        if (safe != nullptr)
        {
            safe->renderPrefs = p;
            safe->saveRenderPrefs();
        }
    };
    context.loadPrefs = [safe] { return safe != nullptr ? safe->renderPrefs : RenderPrefs(); };
    context.start = [safe] (const RenderOptions& options)
    {
        return safe != nullptr ? safe->startRender (options) : juce::String();
    };
    context.stop = [safe]
    {
        // Only a request: renderJob stays in place until it has finished and
        // collectFinishedRenderJob() removes it.
        if (safe != nullptr && safe->renderJob != nullptr)
            safe->renderJob->requestStop();
    };
    context.status = [safe] { return safe != nullptr ? safe->getRenderStatus() : RenderStatus(); };
    context.isRunning = [safe] { return safe != nullptr && safe->renderJobExists(); };
    context.openCalibration = [safe] { if (safe != nullptr) safe->showRenderCalibration(); };

    auto* window = new RenderWindow (new RenderContent (std::move (context)));
    window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    window->setVisible (true);
    renderWindow = window;
}

void MainComponent::showRenderCalibration()
{
    if (calibrationWindow != nullptr)
    {
        calibrationWindow->toFront (true);
        return;
    }

    // The counterpart of calibrationOpen in startRender(): the running job may be using the
    // engine.
    if (renderJob != nullptr)
    {
        confirmDialog ("Levels and delay", "Wait until the render has finished, or stop it first.", "OK", nullptr);
        return;
    }

    if (renderEngine == nullptr)
        renderEngine = std::make_unique<RenderEngine> (deviceManager);

    juce::String error;
    // The stored choices are checked first, so the engine is opened only with a MIDI output and at
    // least one input channel set. Either way a problem ends up in error and is shown below.
    if (renderPrefs.midiOut.isEmpty())
        error = "Choose the MIDI output first (Settings > Tools).";
    else if (renderPrefs.input == 0)
        error = "Choose the audio input channels first (Settings > Tools).";
    else
        renderEngine->open (renderPrefs.midiOut, renderPrefs.inputDevice, renderPrefs.input, error);

    if (error.isNotEmpty())
    {
        confirmDialog ("Levels and delay", error, "OK", nullptr);
        return;
    }

    // The content works on the engine by reference. Its first callback stores the measured delay
    // at once, its second closes the engine so that the devices are released.
    auto* content = new RenderCalibrationContent (*renderEngine, renderPrefs.gmReset,
        [this] (double ms)
        {
            renderPrefs.delayMs = clampRenderDelayMs (ms);
            saveRenderPrefs();
        },
        [this]
        {
            if (renderEngine != nullptr)
                renderEngine->close();
        });

    auto* window = new RenderCalibrationWindow (content);
    window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    window->setVisible (true);
    calibrationWindow = window;
}
