#pragma once

// A loopback update feed run by python3 for one test: the server prints its
// port and is killed with this object.

#include <juce_core/juce_core.h>

namespace tavro::test
{
    class FeedServer
    {
    public:
        explicit FeedServer (juce::StringArray args)
        {
            args.insert (0, TAVRO_FEED_SERVER);
            args.insert (0, "python3");
            if (! process.start (args, juce::ChildProcess::wantStdOut))
                return;
            juce::String line;
            char c = 0;
            while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
                line << c;
            port = line.getIntValue();
        }

        ~FeedServer()  { process.kill(); process.waitForProcessToFinish (2000); }

        juce::String url (const juce::String& scheme = "http") const
        {
            return scheme + "://127.0.0.1:" + juce::String (port) + "/latest.json";
        }

        int port = 0;

    private:
        juce::ChildProcess process;
    };
}
