// The sections of the NVRAM report. Each printer appends one section of
// the image to the report text; SectionTable.cpp lists them in printing
// order and is the index of this folder:
//   CoreSections.cpp      the structures every image has (configuration,
//                         frames, drives, accessors, nodes),
//   OptionalSections.cpp  the structures of later code levels, printed only
//                         when the image is long enough,
//   SideFiles.cpp         the tables written into the ".csv" side files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decoding/nvreport/Image.h"

namespace nvreport::detail {

struct Context {
  const Img& img;
  std::string code;  // the code level, 4 characters or empty
};

struct Section {
  void (*print)(std::string&, const Context&);
  uint32_t start;     // for progress
  uint32_t minImage;  // 0: always printed
};

/// The sections in printing order with their minimum image lengths.
std::span<const Section> ReportSections();

/// The backup file's header, printed ahead of the sections.
void BackupHeader(std::string& o, const std::vector<uint8_t>& h);

void LibraryConfigSummary(std::string& o, const Context& c);
void ValidationFields(std::string& o, const Context& c);
void ConfigurationValues(std::string& o, const Context& c);
void ImportExportElements(std::string& o, const Context& c);
void LogicalLibraryStatus(std::string& o, const Context& c);
void FrameStorageArray(std::string& o, const Context& c);
void FrameStorageExtended(std::string& o, const Context& c);
void FrameDriveArray(std::string& o, const Context& c);
void CioaConfiguration(std::string& o, const Context& c);
void CidInfo(std::string& o, const Context& c);
void AccessorSections(std::string& o, const Context& c);
void FrameDriveExtended(std::string& o, const Context& c);
void LogicalLibraryDynamic(std::string& o, const Context& c);
void VolserRanges(std::string& o, const Context& c);
void DynamicDriveAssignment(std::string& o, const Context& c);
void LogicalLibraryDpToSp(std::string& o, const Context& c);
void NmaImpactDetection(std::string& o, const Context& c);
void CleanerCartridges(std::string& o, const Context& c);
void DriveCleanCount(std::string& o, const Context& c);
void NodeStatus(std::string& o, const Context& c);
void PseudoVersion(std::string& o, const Context& c);
void LastNodeCard(std::string& o, const Context& c);
void TcpIpData(std::string& o, const Context& c);
void FourDoorConfiguration(std::string& o, const Context& c);
void CepData(std::string& o, const Context& c);
void VqsServers(std::string& o, const Context& c);
void VpdData(std::string& o, const Context& c);
void FrameCalibrationRequired(std::string& o, const Context& c);
void SpDrivesInstalled(std::string& o, const Context& c);
void IoHighPutOffset(std::string& o, const Context& c);
void EncKeysUsed(std::string& o, const Context& c);
void WebPermission(std::string& o, const Context& c);
void Ipv6Data(std::string& o, const Context& c);
void TierAccess(std::string& o, const Context& c);
void LdapData(std::string& o, const Context& c);
void ComplexInfo(std::string& o, const Context& c);
void ComplexEnet(std::string& o, const Context& c);
void ComplexFrameMap(std::string& o, const Context& c);
void ComplexLockMap(std::string& o, const Context& c);
void ComplexStationMap(std::string& o, const Context& c);
void SrcVpd(std::string& o, const Context& c);
void SrcConnection(std::string& o, const Context& c);
void ShuttleAssignment(std::string& o, const Context& c);
void SmcData(std::string& o, const Context& c);

}  // namespace nvreport::detail
