#pragma once
// What a state store writes and a state load reads: shared by the state manager and the engine
// modules whose load depends on it (a program-slot load keeps some settings). Parameters and
// stored values stay plain ints.

enum STATE_KIND
{
    KIND_GLOBALS = 0,
    KIND_CURVE = 1,
    KIND_SLOT = 2,
    KIND_HOST = 3,
    KIND_PRESET = 4,
    KIND_FULL = 5,
    KIND_LFO1 = 6,
    KIND_LFO2 = 7,
    KIND_PHASE = 8,
    KIND_FFT = 9,
    KIND_CORRO = 10,
    KIND_DYNA = 11,
    KIND_SHAPER = 12,
    KIND_RECORDER = 13,
    KIND_SCOPE = 14,
    KIND_MASTER = 15,
    KIND_INPUT = 16,
    KIND_ENV = 17,
    KIND_INIT = 19
};
