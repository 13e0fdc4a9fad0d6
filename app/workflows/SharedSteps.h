// Steps several workflows share.
#pragma once

#include <optional>

#include "app/MurPxRequests.h"
#include "framework/TovResult.h"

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

// --- node cards ------------------------------------------------------------------

/// The one rule for an enhanced node card: a card type (CheckNodeCardPass)
/// above 2. Library log collection and "Node Card Check Type" both use it.
inline bool IsEnhancedCardType(uint8_t cardType) { return cardType > 2; }

/// What CheckNodeCardPass says of one node card.
struct NodeCardPass {
  TovResult result = 0;  ///< the job's result (a failure has had its box)
  uint8_t type = 0;      ///< the card type, valid when result is 0
  bool Known() const { return result == 0; }
  /// Known and enhanced: a card whose query failed never counts as enhanced.
  bool Enhanced() const { return Known() && IsEnhancedCardType(type); }
};
/// Runs CMurPxJob_CheckNodeCardPass for node; adds no event-list line (each
/// caller words its own).
NodeCardPass QueryNodeCardPass(CMurPxWorkflowContext& ctx, uint8_t node);

/// The library's service bays, read now with CMurPxJob_GetFramesVPD (which
/// also refreshes the frames' VPD in the library configuration); nullopt
/// when the read failed (its box and failure line were shown).
std::optional<int> ServiceBayCount(CMurPxWorkflowContext& ctx);

/// The library's model: frame 1's VPD, read with
/// CMurPxJob_GetInstalledFrameModel; nullopt when the read failed (its box
/// and failure line were shown).
std::optional<tovreq::FrameVpd> ReadLibraryModel(CMurPxWorkflowContext& ctx);
