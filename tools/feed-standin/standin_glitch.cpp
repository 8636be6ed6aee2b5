/*
 * Turns one correct aircraft state into the odd report of the chosen glitch kind, changing only
 * the fields that glitch concerns and copying the rest.
 */
#include "standin_glitch.h"

#include "standin_geo.h"

namespace standin {

AircraftState applyGlitch(const AircraftState& s, Glitch glitch) {
    AircraftState g = s;
    switch (glitch) {
        // Only an airborne state above zero altitude gets the ground flag; any other state keeps
        // its flag.
        case Glitch::GroundFlagInTheAir: g.onGround = !s.onGround && s.altitude > 0 ? true : s.onGround; break;
        case Glitch::AirborneWhileTaxiing:
            if (s.onGround) {
                g.onGround = false;
                g.altitude = 300;
            }
            break;
        case Glitch::BehindAlongTrack: {
            // A second receiver's older position: about 400 m back along the track.
            const LatLon back = destination({s.lat, s.lon}, s.track + 180.0, 0.22);
            g.lat = back.lat;
            g.lon = back.lon;
            break;
        }
        case Glitch::AltitudeSpike:
            // Ground states are left alone, so a taxiing aircraft shows no spike.
            if (!s.onGround) g.altitude = s.altitude + 1500;
            break;
        case Glitch::ZeroSpeed: g.groundSpeed = 0; break;
    }
    return g;
}

}  // namespace standin
