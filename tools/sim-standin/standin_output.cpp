// What the stand-in writes at exit: every AI object's track and events, and a map.
#include "standin_impl.h"

#include "core/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace lks::standin {

// The result has an "objects" array and a "user" array. Titles and tails are converted from
// Windows-1252 so the JSON is valid UTF-8. Each track point is a positional array, not an object,
// so a reader must index it in the order t, latitude, longitude, altitude, heading, pitch, bank.
std::string SimStandin::tracksJson() const {
    nlohmann::json root;
    root["objects"] = nlohmann::json::array();
    for (const AiObject& o : objects()) {
        nlohmann::json j;
        j["id"] = o.id;
        j["title"] = windows1252ToUtf8(o.title);
        j["tail"] = windows1252ToUtf8(o.tail);
        j["created"] = o.created;
        // A negative removed time marks an object that is still live, so both the time and the
        // reason become null rather than a meaningless value.
        j["removed"] = o.removed < 0 ? nlohmann::json(nullptr) : nlohmann::json(o.removed);
        j["removedBy"] = o.removed < 0 ? nlohmann::json(nullptr) : nlohmann::json(std::string(removalText(o.removedBy)));
        j["cgFeet"] = o.cgFeet;
        nlohmann::json track = nlohmann::json::array();
        for (const TrackPoint& p : o.track)
            track.push_back({p.t, p.latitude, p.longitude, p.altitude, p.heading, p.pitch, p.bank});
        j["track"] = std::move(track);
        nlohmann::json events = nlohmann::json::array();
        for (const RecordedEvent& e : o.events) events.push_back({{"t", e.t}, {"name", e.name}, {"data", e.data}});
        j["events"] = std::move(events);
        root["objects"].push_back(std::move(j));
    }
    nlohmann::json user = nlohmann::json::array();
    // User points carry only five values (t, latitude, longitude, altitude, heading), with no
    // pitch or bank.
    for (const TrackPoint& p : userTrack()) user.push_back({p.t, p.latitude, p.longitude, p.altitude, p.heading});
    root["user"] = std::move(user);
    // Track times count from the stand-in's start; this ties them to the wall clock.
    const double sinceStart = impl_->now();
    // Subtracting the elapsed seconds gives the wall time of the start. For example, 1000.0 now
    // and 25.5 s elapsed give 974.5, so a point at t=10 happened at 984.5.
    root["startedUnix"] = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
                          sinceStart;
    return root.dump(1);
}

// Only AI object tracks go out, one row per track point; the user track is not written. Times get
// 3 decimals, coordinates 7, and altitude and heading 1.
std::string SimStandin::tracksCsv() const {
    std::string out = "object_id,title,tail,t,latitude,longitude,altitude_ft,heading_deg\n";
    for (const AiObject& o : objects()) {
        std::string title = windows1252ToUtf8(o.title);
        // The title sits between double quotes in each row, so any inner double quote becomes an
        // apostrophe to keep it from ending the field early.
        std::replace(title.begin(), title.end(), '"', '\'');
        for (const TrackPoint& p : o.track)
            out += fmt::format("{},\"{}\",{},{:.3f},{:.7f},{:.7f},{:.1f},{:.1f}\n", o.id, title, o.tail, p.t, p.latitude,
                               p.longitude, p.altitude, p.heading);
    }
    return out;
}

// Fits all tracks into a 1000 px square with a 20 px margin. The larger of the two spans fills the
// 960 px between the margins, and the other keeps the same scale.
std::string SimStandin::trackMapSvg() const {
    auto all = objects();
    auto user = userTrack();
    // The bounds start inverted so the first point sets all four. If there are no points, minLat
    // stays above maxLat and an empty SVG is returned.
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    auto extend = [&](const TrackPoint& p) {
        minLat = std::min(minLat, p.latitude);
        maxLat = std::max(maxLat, p.latitude);
        minLon = std::min(minLon, p.longitude);
        maxLon = std::max(maxLon, p.longitude);
    };
    for (const auto& o : all)
        for (const auto& p : o.track) extend(p);
    for (const auto& p : user) extend(p);
    const int size = 1000, margin = 20;
    if (minLat > maxLat) return fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{0}\"/>\n", size);
    // Converted to radians for cos. Degrees of longitude shrink by cos(midLat), so the x span is
    // scaled by it to keep shapes in proportion; at 60° one degree of longitude spans half as far
    // as one of latitude.
    double midLat = (minLat + maxLat) / 2 * 3.14159265358979323846 / 180.0;
    // The 1e-6 floor avoids dividing by zero when every point is the same or lies on one meridian
    // or parallel.
    double spanX = std::max(1e-6, (maxLon - minLon) * std::cos(midLat));
    double spanY = std::max(1e-6, maxLat - minLat);
    // Example: a latitude span of 0.5 and an x span of 0.32 give 960 / 0.5 = 1920 px per degree.
    double scale = (size - 2 * margin) / std::max(spanX, spanY);
    auto x = [&](double lon) { return margin + (lon - minLon) * std::cos(midLat) * scale; };
    // SVG y grows downward, so latitude is measured up from the bottom margin.
    auto y = [&](double lat) { return size - margin - (lat - minLat) * scale; };
    std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{0}\" viewBox=\"0 0 {0} {0}\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        "<text x=\"{1}\" y=\"14\" font-size=\"12\">lat {2:.4f}..{3:.4f}  lon {4:.4f}..{5:.4f}  objects {6}</text>\n",
        size, margin, minLat, maxLat, minLon, maxLon, all.size());
    // Seven colours are cycled, and n counts only drawn objects. Red is left for the user track.
    static const char* colours[] = {"#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22"};
    size_t n = 0;
    for (const auto& o : all) {
        if (o.track.empty()) continue;
        std::string points;
        for (const auto& p : o.track) points += fmt::format("{:.1f},{:.1f} ", x(p.longitude), y(p.latitude));
        const char* colour = colours[n++ % 7];
        svg += fmt::format("<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\" points=\"{}\"><title>{} {}</title></polyline>\n",
                           colour, points, o.id, windows1252ToUtf8(o.tail));
        // The dot marks the last recorded position.
        const auto& last = o.track.back();
        svg += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"3\" fill=\"{}\"/>\n", x(last.longitude), y(last.latitude), colour);
    }
    // The user track is drawn after the objects so it lies on top.
    if (!user.empty()) {
        std::string points;
        for (const auto& p : user) points += fmt::format("{:.1f},{:.1f} ", x(p.longitude), y(p.latitude));
        svg += fmt::format("<polyline fill=\"none\" stroke=\"red\" stroke-width=\"2.5\" points=\"{}\"><title>user</title></polyline>\n", points);
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace lks::standin
