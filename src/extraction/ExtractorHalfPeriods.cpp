#include "extraction/Extractor.h"

#include "extraction/BufferOperations.h"

#include <cstdint>
#include <stdexcept>

std::vector<int> Extractor::findHalfPeriods (const juce::AudioBuffer<float>& buffer, int onset, double rateFactor) const
{
    if (! hasSamples (buffer))
        return {};

    const auto n = buffer.getNumSamples();
    const auto* x = buffer.getReadPointer (0);
    std::vector<int> boundaries;

    // Strict tests: a sample of exactly 0 makes no sign change with either neighbour.
    for (int i = 1; i < n; ++i)
        if ((x[i] > 0.0f && x[i - 1] < 0.0f) || (x[i] < 0.0f && x[i - 1] > 0.0f))
            boundaries.push_back (i);

    boundaries.push_back (n - 1);

    if (boundaries.size() < 2)
        return {};

    auto halfPeriods = cleanHalfPeriods (boundaries, onset, rateFactor);

    if (halfPeriods.size() == 1)
        halfPeriods.push_back (halfPeriods.front());

    if (halfPeriods.empty())
        throw std::out_of_range ("findHalfPeriods: no half-period left after cleaning");

    return halfPeriods;
}

std::vector<int> Extractor::cleanHalfPeriods (const std::vector<int>& boundaries, int onset, double rateFactor) const
{
    if (boundaries.empty())
        return {};

    std::vector<int> entries (boundaries.size());
    entries[0] = boundaries[0];

    for (size_t i = 1; i < boundaries.size(); ++i)
        entries[i] = boundaries[i] - boundaries[i - 1];

    // First pass: after the onset, an interval short against the last accepted one is
    // rejected (negated), and the reference shrinks with every rejection.
    const auto longLimit = static_cast<int> (200.0 * rateFactor);
    const auto shortLimit = static_cast<int> (3.0 * rateFactor);
    const auto scale = static_cast<std::int64_t> (197.0 * rateFactor);
    const auto scaleSquared = static_cast<float> (scale * scale);

    const auto ratioFor = [&] (int length)
    {
        if (length > longLimit)
            return 0.6f;

        if (length < shortLimit || scaleSquared <= 0.0f)
            return 0.3f;

        const auto offset = static_cast<std::int64_t> (length) - shortLimit;
        return 0.3f + 0.3f * static_cast<float> (offset * offset) / scaleSquared;
    };

    auto reference = entries[0];
    auto ratio = ratioFor (reference);
    std::int64_t position = entries[0];

    for (size_t i = 1; i < entries.size(); ++i)
    {
        const auto length = entries[i];
        position += length;

        if (position <= onset)
            continue;

        if (static_cast<float> (reference) * ratio > static_cast<float> (length))
        {
            entries[i] = -length;
            reference = reference - length - length / 3;
        }
        else
        {
            reference = length;
            ratio = ratioFor (length);
        }
    }

    // Second pass: merge each run of rejected entries into its neighbours.
    const auto erase = [&entries] (size_t from, size_t to)
    {
        entries.erase (entries.begin() + static_cast<std::ptrdiff_t> (from), entries.begin() + static_cast<std::ptrdiff_t> (to));
    };

    size_t i = 1;

    while (i < entries.size())
    {
        if (entries[i] > 0)
        {
            ++i;
            continue;
        }

        const auto last = entries.size() - 1;
        std::int64_t runLength = -static_cast<std::int64_t> (entries[i]);
        auto k = i + 1;

        while (k < last && entries[k] <= 0)
        {
            runLength -= entries[k];
            ++k;
        }

        const auto lastRejected = k == last && entries[last] <= 0;

        if (k > last || lastRejected)
        {
            // The run reaches the end: it goes, and the entry before it takes half its length.
            if (lastRejected)
                runLength -= entries[last];

            entries[i - 1] += static_cast<int> (runLength / 2);
            erase (i, entries.size());
            break;
        }

        // The run is followed by an accepted entry at k, which may be the last one: then it is
        // merged like any other, which keeps every entry positive and the total unchanged.
        const auto runCount = k - i;
        const auto v = static_cast<int> (runLength);

        if (runCount == 1)
        {
            // A short wiggle inside one half-period.
            entries[i - 1] += v + entries[k];
            erase (i, k + 1);
        }
        else if (runCount % 2 == 0)
        {
            entries[i - 1] += v / 2;
            entries[k] += v / 2 + v % 2;
            erase (i, k);
        }
        else
        {
            entries[i] = v;
            erase (i + 1, k);
        }

        if (i < entries.size() && entries[i] <= 0)
            continue;

        ++i;
    }

    if (! entries.empty() && entries.back() <= 0)
        entries.pop_back();

    return entries;
}
