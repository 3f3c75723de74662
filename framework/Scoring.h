#pragma once
// Kill and headshot counters of the current level; 10 per kill, 30 per headshot.
class Scoring {
public:
    Scoring() = delete;
    static inline int kills = 0;
    static inline int headshots = 0;
    static int score() { return headshots * 30 + kills * 10; }
    static void Reset() { kills = headshots = 0; }
};
