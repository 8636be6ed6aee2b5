#pragma once
// The user aircraft's script for the simulator stand-in.
//
// A scenario is a text file, one directive per line, '#' starts a comment,
// times in seconds since the stand-in started:
//
//   start <lat> <lon> <alt_ft> <heading_deg> ground|air [speed_kt]
//   title <text to end of line>          user aircraft TITLE (default "Standin Aircraft")
//   model <text>                         ATC MODEL (default "B738")
//   move <t> <lat> <lon> <alt_ft> <heading_deg> [speed_kt]
//                                        fly/taxi in a straight line from the previous
//                                        point, arriving at time t
//   teleport <t> <lat> <lon> <alt_ft> <heading_deg>
//                                        jump at time t (no interpolation)
//   onground <t> ground|air              change the on-ground state at time t
//   running <t> 0|1                      the "Sim" state (paused = 0) from time t
//   quit <t>                             send QUIT at time t and close the connections
//
// Without a scenario the user aircraft stands at 47.4647, 8.5492 (Zurich), on the ground.
#include <optional>
#include <string>
#include <vector>

namespace lks::standin {

struct UserPose {
    double latitude = 47.4647;
    double longitude = 8.5492;
    double altitude = 1416.0;  // feet
    double heading = 160.0;    // degrees
    double speed = 0.0;        // knots
    bool onGround = true;
};

struct Keyframe {
    double time = 0.0;
    UserPose pose;
    bool jump = false;  // a teleport: no interpolation towards it
};

struct Scenario {
    UserPose start;
    std::string title = "Standin Aircraft";
    std::string model = "B738";
    std::vector<Keyframe> keyframes;                       // sorted by time
    std::vector<std::pair<double, bool>> groundChanges;    // time, on ground
    std::vector<std::pair<double, bool>> runningChanges;   // time, running
    std::optional<double> quitAt;

    // The user pose at time t (seconds since start).
    UserPose poseAt(double t) const;
    bool runningAt(double t) const;
};

// Throws std::runtime_error("scenario line N: ...") on a malformed line.
Scenario parseScenario(const std::string& text);
Scenario loadScenario(const std::string& path);

}  // namespace lks::standin
