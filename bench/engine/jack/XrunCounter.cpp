// A JACK client of its own that counts the server's xruns: one line per xrun
// with the seconds since it started and the delay JACK reports, then, when it
// is stopped (SIGINT or SIGTERM), "xruns=N". For benchmarks that play the real
// program on a JACK server.

#include <jack/jack.h>
#include <jack/statistics.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace
{
    std::atomic<bool> stopRequested { false };
    std::atomic<int> xruns { 0 };
    jack_client_t* client = nullptr;
    const auto started = std::chrono::steady_clock::now();

    int onXrun (void*)
    {
        // JACK's notification thread, not a process callback: printing is fine.
        const int n = xruns.fetch_add (1) + 1;
        const double t = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        std::printf ("xrun %d at %.3f s, delayed %.0f us\n", n, t, (double) jack_get_xrun_delayed_usecs (client));
        std::fflush (stdout);
        return 0;
    }

    void onSignal (int)   { stopRequested.store (true); }
}

int main()
{
    jack_status_t status {};
    client = jack_client_open ("xrun-counter", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "xrun-counter: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    jack_set_xrun_callback (client, onXrun, nullptr);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "xrun-counter: cannot activate\n");
        return 1;
    }

    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    std::printf ("counting, %u frames at %u Hz, real-time %d\n", jack_get_buffer_size (client),
                 jack_get_sample_rate (client), jack_is_realtime (client));
    std::fflush (stdout);

    while (! stopRequested.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

    jack_client_close (client);
    std::printf ("xruns=%d\n", xruns.load());
    return 0;
}
