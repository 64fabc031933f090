#pragma once

#include <vector>

// One breakpoint of an envelope. The field names are those of the saved state.
struct EnvelopeSegment
{
    int x = 0;          // index into the envelope's table
    double y = 0.0;     // value at x, kept within the envelope's range
    double slope = 0.0; // 0..1, stored and saved; rendering draws straight lines regardless
};

// A breakpoint envelope over sample positions with its per-sample rendered table.
// Tables are read and written with bounds-checked access: an index outside the table
// or the breakpoint list throws std::out_of_range.
class Envelope
{
public:
    Envelope() = default;

    void set (int length, double newMinValue, double newMaxValue, const std::vector<EnvelopeSegment>& list);
    void scale (double factor);
    // As scale, but the table keeps at least one entry (one of length 0 cannot be rendered)
    // and at most maximumLength; breakpoints past the end move to its last entry.
    void scale (double factor, int maximumLength);

    void clampSegments();
    void sortSegments();
    void render();
    // Gives the table a new length (new entries 0.0) and renders it again; breakpoints past
    // the new end move to its last entry.
    void resize (int length);
    void renderSegmentFrom (int index);
    void fillLinear (int fromIndex, double fromValue, int toIndex, double toValue);
    void insertSegment (EnvelopeSegment point);
    void renderAround (int index);

    int getLength() const noexcept { return static_cast<int> (values.size()); }

    std::vector<EnvelopeSegment> segments;
    std::vector<double> values;
    double minValue = 0.0;
    double maxValue = 1.0;

private:
    void clampSegment (EnvelopeSegment& segment) const;
};
