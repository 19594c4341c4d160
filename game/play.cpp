#include "play.h"

#include "game_state.h"
#include "platform.h"

namespace {

constexpr int reaimPeriod = 300;
constexpr double playerStep = 2;
constexpr double playerHalfWidth = 75;
constexpr double playerHalfHeight = 57;
constexpr double trapHalfWidth = 155;
constexpr double trapHalfHeight = 120;

bool Held(int key) { return keyFrames[key] >= 1; }

bool Within(double value, double low, double high) { return low <= value && value <= high; }

void MovePlayer() {
    if (Held(KEY_RIGHT)) player.x += playerStep;
    if (Held(KEY_DOWN)) player.y += playerStep;
    if (Held(KEY_LEFT)) player.x -= playerStep;
    if (Held(KEY_UP)) player.y -= playerStep;
    if (player.x == 0 || player.x == 640 || player.y == 0 || player.y == 480) {
        player.x = 320;
        player.y = 240;
    }
}

void PlaceTrap() {
    int corner = (frameCount / 60) % trapCornerCount;
    trap.x = trapCorners[corner][0];
    trap.y = trapCorners[corner][1];
}

bool BulletHits(const Bullet &bullet) {
    return Within(bullet.x, player.x - playerHalfWidth, player.x + playerHalfWidth) &&
           Within(bullet.y, player.y - playerHalfHeight, player.y + playerHalfHeight);
}

bool TrapHits() {
    return trap.x - trapHalfWidth <= player.x + playerHalfWidth &&
           player.x - playerHalfWidth <= trap.x + trapHalfWidth &&
           trap.y - trapHalfHeight <= player.y + playerHalfHeight &&
           player.y - playerHalfHeight <= trap.y + trapHalfHeight;
}

}  // namespace

double ComputeReaimAngle(int draw) {
    float r = static_cast<float>(draw);
    float fraction = r / 10000.0f;
    float angle = fraction * static_cast<float>(wallF);
    return static_cast<double>(angle);
}

double ApplyWallRules(double x, double y, double a) {
    if (Within(x, -1, 3)) {
        if (Within(a, wallP, wallT)) return wallN - a;
        if (Within(a, wallH, wallP)) return wallP - a;
    } else if (Within(x, 637, 641)) {
        if (Within(a, wallT, wallF)) return wallN - a;
        if (Within(a, 0, wallH)) return wallF - a;
    } else if (Within(y, -1, 3)) {
        if (Within(a, 0, wallP)) return wallF - a;
    } else if (Within(y, 477, 481)) {
        if (Within(a, wallP, wallF)) return wallF - a;
    }
    return a;
}

int32_t UpdatePlay() {
    ++frameCount;

    for (Bullet &bullet : bullets) {
        bullet.x += ComputeCos(bullet.angle) * bullet.speed;
        bullet.y -= ComputeSin(bullet.angle) * bullet.speed;
    }
    if (frameCount % reaimPeriod == 0)
        for (Bullet &bullet : bullets) bullet.angle = ComputeReaimAngle(GetRandom(10000));
    for (Bullet &bullet : bullets) bullet.angle = ApplyWallRules(bullet.x, bullet.y, bullet.angle);

    MovePlayer();
    PlaceTrap();

    const DifficultySettings &settings = difficultySettings[difficulty];
    int32_t hits = 0;
    for (int i = 0; i < settings.bulletsInPlay; ++i)
        if (BulletHits(bullets[i])) ++hits;
    if (settings.hasTrap && TrapHits()) ++hits;
    return hits;
}
