// The headless render of the real program, judged on its standard output
// alone and its exit status. It needs no display: DISPLAY names one that no
// server answers, so it can never reach another test's Xvfb.

#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavro::test;

namespace
{
    const char* const soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    // A file that does not exist reads as an empty string, the same as an empty one.
    std::string readAll (const fs::path& p)
    {
        std::ifstream in (p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    /** A song of the seven rendered families, each playing throughout. */
    MidiFileBuilder allFamilies (double seconds)
    {
        MidiFileBuilder b;
        auto& t = b.track();
        // Paired by index with the channels below; channel 9, counted from 0, is the drum channel
        // of General MIDI.
        const int programs[] = { 0, 33, 25, 0, 48, 56, 98 };
        const int channels[] = { 9, 1, 2, 3, 4, 5, 6 };
        for (int f = 0; f < 7; ++f)
            t.program (0, channels[f], programs[f]);
        // A step lasts 240 ticks, which is a quarter of a second at 480 ticks a beat and 120 beats
        // a minute. 20 seconds then make 80 steps.
        const auto steps = (int) (seconds * 4);
        for (int i = 0; i < steps; ++i)
        {
            for (int f = 0; f < 7; ++f)
                t.noteOn (0, channels[f], 40 + f * 5 + i % 7, 100);
            // Times are relative to the event before, so only the first note off carries the 240
            // ticks. The other six follow at 0 and all seven notes end together.
            for (int f = 0; f < 7; ++f)
                t.noteOff (f == 0 ? 240 : 0, channels[f], 40 + f * 5 + i % 7);
        }
        t.endOfTrack();
        return b;
    }

    MidiFileBuilder drums (int notes = 2)
    {
        MidiFileBuilder b;
        auto& t = b.track();
        for (int i = 0; i < notes; ++i)
            t.noteOn (0, 9, 36, 100).noteOff (240, 9, 36);
        t.endOfTrack();
        return b;
    }

    /** One run of the program in a folder of its own, with a private TMPDIR. */
    class Headless
    {
    public:
        // Takes the folder over: whatever it held is deleted here, and the folder itself goes with
        // the object. Inputs must be written after construction and results read before
        // destruction.
        explicit Headless (const fs::path& folder) : dir (folder)
        {
            fs::remove_all (dir);
            fs::create_directories (dir / "tmp");
            fs::create_directories (dir / "home");
        }

        // A pid above 0 means the program was started and not yet collected, as after a timeout or
        // a failed assertion. It is killed and reaped first, so it cannot write into the folder
        // while that is removed. The test also keeps out a failed fork's -1, which kill would take
        // as every process.
        ~Headless()
        {
            if (pid > 0)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
            fs::remove_all (dir);
        }

        /** Starts the program in the folder; fileSizeLimit > 0 lowers RLIMIT_FSIZE with SIGXFSZ ignored. */
        void start (const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0)
        {
            // The whole environment of the program, as execve passes on nothing else. HOME and
            // TMPDIR lie inside the folder, which lets a test see what the program left behind.
            std::vector<std::string> env { "HOME=" + (dir / "home").string(), "TMPDIR=" + (dir / "tmp").string(),
                                           "DISPLAY=none", "TAVRO_SETTINGS_NAME=TavroHeadlessTest",
                                           "JACK_NO_START_SERVER=1", "JACK_DEFAULT_SERVER=tavro-tests-no-server",
                                           "PATH=/usr/bin:/bin" };
            std::vector<char*> envp, argv { const_cast<char*> (TAVRO_EXECUTABLE) };
            for (auto& e : env)
                envp.push_back (e.data());
            envp.push_back (nullptr);
            // A copy, since execve wants pointers to non-const characters. The pointers in argv
            // and envp refer to these strings, so neither vector may change after they are
            // collected.
            auto args = arguments;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);

            const auto out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
            pid = fork();
            if (pid == 0)
            {
                // A network of its own with nothing up: the program reaches no one.
                unshare (CLONE_NEWNET);
                // The child reports its own failures through the exit status: 126 when the folder
                // cannot be entered, 127 when the program cannot be started. No test expects
                // either, so they cannot pass for a result of the program.
                if (chdir (dir.c_str()) != 0)
                    _exit (126);
                // Files instead of pipes: the output can be read while the program still runs, and
                // a long output cannot block it.
                dup2 (open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
                dup2 (open (err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
                if (fileSizeLimit > 0)
                {
                    // An ignored signal stays ignored across execve. A write past the limit then
                    // fails with an error the program can report, where the signal would have
                    // ended it.
                    signal (SIGXFSZ, SIG_IGN);
                    rlimit limit { fileSizeLimit, fileSizeLimit };
                    setrlimit (RLIMIT_FSIZE, &limit);
                }
                execve (TAVRO_EXECUTABLE, argv.data(), envp.data());
                // Reached only when execve fails. _exit leaves the test runner's exit handlers and
                // buffered output, copied by the fork, alone.
                _exit (127);
            }
        }

        /** The exit status (128 + signal when killed), -1 after two minutes. */
        int wait()
        {
            // 2400 polls 50 ms apart. After the last one pid is kept, so the destructor still ends
            // the program.
            for (int i = 0; i < 2400; ++i)
            {
                int status = 0;
                if (waitpid (pid, &status, WNOHANG) == pid)
                {
                    // The process is reaped and its number may be used again, so the destructor
                    // must not signal it.
                    pid = 0;
                    // A program ended by SIGKILL gives 128 + 9 = 137.
                    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
            return -1;
        }

        int run (const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0)
        {
            start (arguments, fileSizeLimit);
            return wait();
        }

        std::string output() const      { return readAll (dir / "stdout.txt"); }
        // True when anything at all is left in the private TMPDIR, not only render folders.
        bool workFoldersLeft() const
        {
            return ! fs::is_empty (dir / "tmp");
        }
        // Lets a test wait until a render has begun; rfind from position 0 tests for the prefix.
        bool renderFolderExists() const
        {
            for (auto& e : fs::directory_iterator (dir / "tmp"))
                if (e.path().filename().string().rfind ("Tavro2-render-", 0) == 0)
                    return true;
            return false;
        }

        fs::path dir;
        pid_t pid = 0;
    };

    // The size as the program prints it, in units of 1048576 bytes with one decimal: 1572864 bytes
    // give "1.5". A missing file makes file_size throw, which fails the test.
    std::string mb (const fs::path& p)
    {
        char text[32];
        snprintf (text, sizeof (text), "%.1f", (double) fs::file_size (p) / 1048576.0);
        return text;
    }

    // The process id and the test's name keep parallel runs and tests apart. Within one test the
    // path is the same at each call, so a new Headless wipes the folder of the one before.
    fs::path testFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return fs::temp_directory_path() / ("tavro-headless-" + std::to_string (getpid()) + "-" + info->name());
    }
}

TEST (HeadlessRender, CommandLines)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> packages;      // expected in out/, in this order in the output
        // Compared ahead of the "Created" lines, and a row may give both: the skipped files are
        // listed before the packages.
        std::string output;                     // when no packages are expected
    };
    const std::string sf = soundFont;
    // An empty argument and an empty file differ: both are reported as skipped, but "" alone
    // leaves the status at 0 while empty.mid alone makes it 1.
    const Case cases[] = {
        { "too few arguments open the window, which needs a display",
          { "--render-internal", sf, "out" }, 1, {}, "" },
        { "only --demo renders nothing", { "--render-internal", sf, "out", "--demo" }, 0, {}, "" },
        { "--demo before the keyword does not count", { "--demo", "--render-internal", sf, "out", "a.mid" }, 0, { "a.tavro" }, "" },
        { "--demo between the files counts", { "--render-internal", sf, "out", "a.mid", "--demo", "b.mid" }, 0,
          { "a (demo 30s).tavro", "b (demo 30s).tavro" }, "" },
        { "a SoundFont path with blanks", { "--render-internal", "my fonts/Tim GM.sf2", "out", "a.mid" }, 0, { "a.tavro" }, "" },
        { "a path with a tab", { "--render-internal", sf, "out", "tab\there.mid" }, 0, { "tab\there.tavro" }, "" },
        { "an empty last argument still asks for a render", { "--render-internal", sf, "out", "" }, 0, {}, "Skipped : cannot be read.\n" },
        { "an empty argument names no file", { "--render-internal", sf, "out", "", "a.mid" }, 0, { "a.tavro" }, "Skipped : cannot be read.\n" },
        { "a missing SoundFont", { "--render-internal", "none.sf2", "out", "a.mid" }, 1, {}, "" },
        { "files that are skipped", { "--render-internal", sf, "out", "zero.mid", "silent.mid", "text.mid", "missing.mid", "empty.mid" }, 1, {},
          "Skipped zero.mid: cannot be read.\nSkipped silent.mid: no notes.\nSkipped text.mid: cannot be read.\n"
          "Skipped missing.mid: cannot be read.\nSkipped empty.mid: cannot be read.\n" },
        { "a file without notes beside one that renders", { "--render-internal", sf, "out", "silent.mid", "a.mid" }, 1, { "a.tavro" },
          "Skipped silent.mid: no notes.\n" },
        { "a 0-byte file alone", { "--render-internal", sf, "out", "empty.mid" }, 1, {}, "Skipped empty.mid: cannot be read.\n" },
        { "every file rendered", { "--render-internal", sf, "out", "a.mid", "b.mid" }, 0, { "a.tavro", "b.tavro" }, "" },
        { "an output folder under a regular file", { "--render-internal", sf, "file/out", "a.mid" }, 1, {}, "" },
        { "an empty output folder", { "--render-internal", sf, "", "a.mid" }, 1, {}, "There is no output folder.\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row starts from a fresh folder with the full set of input files, whichever of them
        // it names.
        Headless app (testFolder());
        drums().writeTo ((app.dir / "a.mid").string());
        drums().writeTo ((app.dir / "b.mid").string());
        drums().writeTo ((app.dir / "tab\there.mid").string());
        auto zero = drums();
        // Must be set before writing. The file is otherwise the same as a.mid, so the zero
        // division alone makes it unreadable.
        zero.division = 0;
        zero.writeTo ((app.dir / "zero.mid").string());
        // A well-formed song with a program change and no note, which is reported as having no
        // notes and not as unreadable.
        MidiFileBuilder silent;
        silent.track().program (0, 0, 5).endOfTrack();
        silent.writeTo ((app.dir / "silent.mid").string());
        std::ofstream (app.dir / "text.mid") << "no MIDI here";
        std::ofstream (app.dir / "empty.mid");
        std::ofstream (app.dir / "file") << "a regular file";
        fs::create_directories (app.dir / "my fonts");
        fs::copy_file (soundFont, app.dir / "my fonts" / "Tim GM.sf2");

        EXPECT_EQ (app.run (c.arguments), c.status);
        // Built after the run, because the sizes are read from the packages the program has just
        // made.
        std::string expected = c.output;
        for (const auto& p : c.packages)
            expected += "Created " + p + " (" + mb (app.dir / "out" / p) + " MB)\n";

        // The words in a row's description choose the comparison, so rewording these two rows
        // changes what is checked. For the missing SoundFont only the start of the message is
        // compared.
        const std::string what = c.what;
        if (what.find ("missing SoundFont") != std::string::npos)
            EXPECT_EQ (app.output().rfind ("Cannot load the SoundFont: ", 0), 0u) << app.output();
        else if (what.find ("regular file") != std::string::npos)
            EXPECT_EQ (app.output(), "Could not make a.tavro: Cannot write " + (app.dir / "file/out/a.tavro").string() + " (Not a directory)\n");
        else
            EXPECT_EQ (app.output(), expected);
        EXPECT_FALSE (app.workFoldersLeft());
    }
}

TEST (HeadlessRender, PrintsNothingUntilTheEndAndStopsOnASignal)
{
    // SIGHUP: the terminal closed or the remote shell dropped.
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signal);
        Headless app (testFolder());
        // Long enough to be still rendering when the signal arrives: 240 seconds make 960 steps
        // for seven families.
        allFamilies (240).writeTo ((app.dir / "long.mid").string());
        std::ofstream (app.dir / "bad.mid") << "no";
        app.start ({ "--render-internal", soundFont, "out", "bad.mid", "long.mid" });

        // Waits about four seconds at most for the render's work folder. A signal sent earlier
        // would test the start of the program and not a running render.
        for (int i = 0; i < 400 && ! app.renderFolderExists(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ASSERT_TRUE (app.renderFolderExists());
        // Time for an early line to reach the file. bad.mid is named first, so its skip message is
        // the one that could show too soon.
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        EXPECT_EQ (app.output(), "") << "nothing before the end";

        kill (app.pid, signal);
        // An exit status of 1 shows that the program caught the signal and ended by itself; killed
        // by SIGINT it would give 128 + 2 = 130.
        EXPECT_EQ (app.wait(), 1);
        EXPECT_EQ (app.output(), "Skipped bad.mid: cannot be read.\nThe render was stopped.\n");
        EXPECT_FALSE (fs::exists (app.dir / "out" / "long.tavro"));
        EXPECT_FALSE (app.workFoldersLeft());
    }
}

TEST (HeadlessRender, AFullDiskMakesNoPackageAndKeepsTheOlderOne)
{
    // A stem that cannot be written, and a package that cannot: each file
    // may grow only to the limit, as on a full disk.
    Headless sizes (testFolder());
    allFamilies (20).writeTo ((sizes.dir / "a.mid").string());
    ASSERT_EQ (sizes.run ({ "--render-internal", soundFont, "out", "a.mid" }), 0);
    // Read before the loop, as the next Headless uses the same folder and empties it.
    const auto packageSize = fs::file_size (sizes.dir / "out" / "a.tavro");
    // 22.28 seconds at 48000 frames and 6 bytes a frame, plus 100: about 6.4 million bytes.
    const rlim_t stemSize = 100 + 6 * (rlim_t) ((20.0 + 0.25 + 2 + 0.03) * 48000);   // a stem, at most
    // The second row's limit is 1000 bytes below the package. Were a stem larger than that, the
    // render would fail there and the zip would never be reached.
    ASSERT_GT (packageSize - 1000, stemSize) << "the package must outgrow every stem";

    struct Case { const char* what; rlim_t limit; std::string output; };
    const Case cases[] = {
        // The passes write the FLAC stems themselves.
        { "a stem", 200000, "Stopped on a: Writing 1-drums.flac failed (disk full?)\nWriting 1-drums.flac failed (disk full?)\n" },
        { "the package", (rlim_t) packageSize - 1000, "Could not make a.tavro: Writing the zip file failed.\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Headless app (testFolder());
        // The same song as in the measuring run, so that the package would again reach the
        // measured size.
        allFamilies (20).writeTo ((app.dir / "a.mid").string());
        fs::create_directories (app.dir / "out");
        // Stands where the new package would go, so the checks below show that a failed render
        // leaves it untouched.
        std::ofstream (app.dir / "out" / "a.tavro") << "the older package";

        EXPECT_EQ (app.run ({ "--render-internal", soundFont, "out", "a.mid" }, c.limit), 1);
        EXPECT_EQ (app.output(), c.output);
        EXPECT_EQ (readAll (app.dir / "out" / "a.tavro"), "the older package");
        EXPECT_FALSE (fs::exists (app.dir / "out" / "a.tavro.part"));
        EXPECT_FALSE (app.workFoldersLeft());
    }
}
