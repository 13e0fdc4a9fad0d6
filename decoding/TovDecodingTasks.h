// The whole family-18 command set of a program that links the decoders: the
// library commands plus the local tasks that format logs (1010) and analyse
// CAN bus events (1161).
#pragma once

/// Hands the complete family-18 table to the task factory. Call once at
/// start-up, before any session exists.
void TovRegisterAllDebTasks();
