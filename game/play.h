// The simulation of one frame of an attempt.
#pragma once

#include <cstdint>

// Wall-rule angles, as exact doubles (single-precision pi and its multiples).
constexpr double wallH = 1.5707962512969971;  // pi/2
constexpr double wallP = 3.1415925025939941;  // pi
constexpr double wallT = 4.7123887538909912;  // 3pi/2
constexpr double wallF = 6.2831850051879883;  // 2pi
constexpr double wallN = 9.4247779846191406;  // 3pi

// Advances the attempt by one frame; called by UpdateScene while in play.
// Returns the hits it found, the difficulty's bullets and then the trap: any
// ends the attempt, and UpdateScene takes each hit's steps.
int32_t UpdatePlay();
// Returns the heading a re-aim gives for a draw of 0 .. 10000, in single precision at every step.
double ComputeReaimAngle(int draw);
// Returns the angle a bullet leaves the walls with, given its position and angle.
double ApplyWallRules(double x, double y, double angle);
