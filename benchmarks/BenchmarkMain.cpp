#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <unistd.h>

namespace
{
// The console's report, then for every benchmark with a twin named with "Reference" (the
// straightforward code it replaces, on the same input) the twin's time over its own: a
// speed-up that holds on a machine whose absolute times drift.
class SpeedUpReporter : public benchmark::ConsoleReporter
{
public:
    SpeedUpReporter() : ConsoleReporter (isatty (STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;

            auto& time = secondsPerIteration[run.benchmark_name()];
            time.first += run.real_accumulated_time / static_cast<double> (run.iterations);
            ++time.second;
        }
    }

    void Finalize() override
    {
        auto& out = GetOutputStream();
        bool first = true;

        for (const auto& [name, reference] : secondsPerIteration)
        {
            const auto at = name.find ("Reference");
            if (at == std::string::npos)
                continue;

            const auto own = secondsPerIteration.find (std::string (name).erase (at, std::strlen ("Reference")));
            if (own == secondsPerIteration.end() || own->second.first <= 0.0)
                continue;

            if (first)
                out << "\nSpeed-up over the straightforward code (its time / ours, mean real time):\n";

            first = false;
            const auto ratio = (reference.first / reference.second) / (own->second.first / own->second.second);
            out << "  " << own->first << ": " << juce::String (ratio, 2) << "\n";
        }

        ConsoleReporter::Finalize();
    }

private:
    // Sum of the mean times of a benchmark's repetitions, and their count.
    std::map<std::string, std::pair<double, int>> secondsPerIteration;
};

bool wantsConsoleFormat (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--benchmark_format=", 19) == 0)
            return std::strcmp (argv[i] + 19, "console") == 0;

    return true;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool console = wantsConsoleFormat (argc, argv);
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (console)
    {
        SpeedUpReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
    }
    else
    {
        benchmark::RunSpecifiedBenchmarks();
    }

    benchmark::Shutdown();
    return 0;
}
