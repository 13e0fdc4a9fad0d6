// Steps several workflows share.
#pragma once

#include <optional>

#include "app/MurPxRequests.h"

class CMurPxWorkflowContext;

/// The device list of a frame for a kind: from the library configuration,
/// or read now (CMurPxJob_GetInstalledDevicesInFrame) and kept there;
/// nullopt when the read failed (its box and failure were shown).
std::optional<FrameDevices> FrameDevicesOf(CMurPxWorkflowContext& ctx, int frameIndex,
                                           tovreq::DeviceKind kind);

/// A drive-selection request for the library's frames, with the lists known
/// so far and the reader of the others (FrameDevicesOf).
SelectDrivesRequest DriveSelectionRequest(CMurPxWorkflowContext& ctx, uint8_t typeFilter,
                                          bool single);

/// "Select Logs to Download" for shuttle cars: one item per connected car,
/// "Shuttle Frame %02d", with its eight log types.
SelectLogsRequest ShuttleLogsRequest(const std::vector<uint8_t>& cars);
