#include "reachable_angles.h"

#include <set>

#include "game_state.h"
#include "play.h"
#include "scene.h"

// Every angle a bullet can have: the start angles, the 10,001 re-aims, and what
// the wall rules make of them, four bounces deep (the right wall turns a bullet
// twice). The angle changes nowhere else, so one point in each band will do.
std::vector<double> ReachableAngles() {
    std::set<double> found;
    ResetPlay();
    for (const Bullet &bullet : bullets) found.insert(bullet.angle);
    for (int draw = 0; draw <= 10000; ++draw) found.insert(ComputeReaimAngle(draw));
    const double bands[4][2] = {{1, 240}, {639, 240}, {320, 1}, {320, 479}};
    std::vector<double> level(found.begin(), found.end());
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<double> next;
        for (double angle : level)
            for (const auto &band : bands) {
                double turned = ApplyWallRules(band[0], band[1], angle);
                if (found.insert(turned).second) next.push_back(turned);
            }
        level = next;
    }
    return std::vector<double>(found.begin(), found.end());
}
