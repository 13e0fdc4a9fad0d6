// The index of the NVRAM report: which section printer runs, in which order,
// from which image length on, and where its progress is reported.
#include "decoding/nvreport/Fields.h"
#include "decoding/nvreport/Sections.h"

namespace nvreport::detail {

namespace {

// The sections in printing order with their minimum image lengths.
const Section kSections[] = {
    {LibraryConfigSummary, cid::kBase, 0},
    {ValidationFields, val::kBase, 0},
    {ConfigurationValues, cfg::kBase, 0},
    {ImportExportElements, iee::kBase, 0},
    {LogicalLibraryStatus, ll::kBase, 0},
    {FrameStorageArray, fsa::kBase, 0},
    {FrameStorageExtended, fsa::kExtBase, 0},
    {FrameDriveArray, fda::kBase, 0},
    {CioaConfiguration, io::kBase, 0},
    {CidInfo, cid::kBase, 0},
    {AccessorSections, acc::kBase, 0},
    {FrameDriveExtended, fda::kExtBase, 0},
    {LogicalLibraryDynamic, ll::kDynamicBase, 0},
    {VolserRanges, volser::kBase, 0},
    {DynamicDriveAssignment, fda::kDdaBase, 0},
    {LogicalLibraryDpToSp, ll::kDpToSpBase, 0},
    {NmaImpactDetection, nma::kBase, 0},
    {CleanerCartridges, cip::kBase, 0},
    {DriveCleanCount, fda::kCleanCountBase, 0},
    {NodeStatus, nodes::kBase, 0},
    {PseudoVersion, pseudo::kBase, 0},
    {LastNodeCard, lastnode::kBase, 0},
    {TcpIpData, tcpip::kBase, tcpip::kMinImage},
    {FourDoorConfiguration, io::kFourDoorBase, 0},
    {CepData, cep::kBase, cep::kMinImage},
    {VqsServers, vqs::kBase, vqs::kMinImage},
    {VpdData, vpd::kBase, vpd::kMinImage},
    {FrameCalibrationRequired, calreq::kBase, calreq::kMinImage},
    {SpDrivesInstalled, spdrives::kBase, spdrives::kMinImage},
    {IoHighPutOffset, io::kHighPutBase, 98774},
    {EncKeysUsed, enckeys::kBase, enckeys::kMinImage},
    {WebPermission, web::kBase, web::kMinImage},
    {Ipv6Data, ipv6::kBase, ipv6::kMinImage},
    {TierAccess, tier::kBase, tier::kMinImage},
    {LdapData, ldap::kBase, ldap::kMinImage},
    {ComplexInfo, complex::kInfoBase, complex::kInfoMinImage},
    {ComplexEnet, complex::kEnetBase, complex::kEnetMinImage},
    {ComplexFrameMap, complex::kFrameMapBase, complex::kFrameMapMinImage},
    {ComplexLockMap, complex::kLockMapBase, complex::kLockMapMinImage},
    {ComplexStationMap, complex::kStationMapBase, complex::kStationMapMinImage},
    {SrcVpd, src::kVpdBase, src::kVpdMinImage},
    {SrcConnection, src::kConnBase, src::kConnMinImage},
    {ShuttleAssignment, src::kAssignBase, src::kAssignMinImage},
    {SmcData, src::kSmcBase, src::kSmcMinImage},
};

}  // namespace

// Returns a view of the static kSections array, so the span stays valid for the whole run. Its
// length comes from the array itself, so adding a row is enough to add a section. Callers walk the
// rows in table order, which is the printing order. A minImage of 0 marks a section that is
// printed for every image. The other rows carry their own image-length threshold;
// IoHighPutOffset's is written as a literal. The start offsets are only for progress, and they may
// repeat: LibraryConfigSummary and CidInfo both report cid::kBase.
std::span<const Section> ReportSections() { return kSections; }

}  // namespace nvreport::detail
