#pragma once
// Small static holders that the weapon reads. WeaponZoomSystem (the zoom flag
// that only the shell ejection reads) lives beside the shell, in ShellEjection.h.

class IronsightSystem {
public:
    IronsightSystem() = delete;
    // Cancels a burst while set; each weapon clears it when it becomes active
    // and nothing in the game sets it.
    static inline bool reloading = false;
    static inline float climbMove = 0;  // kept for the aim code; unused
};
