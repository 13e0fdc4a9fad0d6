/*
 * Supplies the fixed list of help topics, each a title and a body text. The list is built once on
 * first use and then shared by reference.
 */
#include "app/MurPxHelpTopics.h"

// NL is glued onto its neighbours by adjacent string-literal concatenation, so each body ends up
// as one literal with CR LF line breaks.
#define NL "\r\n"

// Returns a reference to a single function-local static vector, so callers never copy or free it.
const std::vector<HelpTopic>& HelpTopics() {
  // The static is built on the first call, and C++ guarantees that this initialisation happens
  // once even if threads call at the same time. Later calls return the same 25 entries in the same
  // order. Each title and text pointer refers to a string literal with static storage, so the
  // pointers stay valid for the whole run. Adjacent literals inside a body, and the NL macro
  // between them, join into one string at compile time, so every body is a single const char* with
  // no allocation at run time. The order of the entries is the order in which the topics are
  // listed.
  static const std::vector<HelpTopic> topics = {
      {"View Error Log", "Ability to view an error log that has been downloaded from the library"},
      {"Reset FC WWNN",
       "Only for KB1 models. In older code levels the Algorithm for calculating WWNN's was "
       "incorrect such that there wasn't a unique WWNN." NL
       "The WWNN is based on library serial number.  This function gives you the ability to "
       "reset the WWNN's of all the drives in the library." NL
       "The function gives you 4 options to use:" NL
       "\t1) Recalculate WWNN using the current library algorithm" NL
       "\t2) Recalculate WWNN using the new correct algorithm" NL
       "\t3) Recalculate WWNN using the old algorithm A" NL
       "\t4) Recalculate WWNN using the old algorithm B" NL NL
       "For each option it will give you what the new WWNN would be.  This gives the ability of "
       "choosing the algorithm that would produce results"
       "such that the new WWNN would match the customer's SAN infrastructure so that they don't "
       "have to reconfigure their SAN network."},
      {"Change Q811/Q812 Serial Number",
       "Ability to change a drive's serial number if the FRU replacement scenario didn't "
       "correctly update the serial number." NL
       "Also use this function when a drive is upgraded and the new drive must keep the serial "
       "number of the drive it replaces."},
      {"Update LTO Drive VPD",
       "In very early LTO1 and/or LTO2 FC drives sometimes VPD wasn't set correctly.  If it was "
       "not set correctly, the FC drives"
       "were being reported as SCSI drives.  This option provides the ability to update the VPD "
       "correctly.  Does not apply to LTO 3 or later drives."},
      {"Library Serial Number Length",
       "This function gives the option of setting the library serial number length to either 5 "
       "or 7 characters." NL
       "\tSet 7: the library was bought between 2000 and 2003, reports a 5 character serial "
       "number, and the customer asks for 7 characters. Warn the customer first that the host "
       "computers will likely need to be reconfigured." NL
       "\tSet 5: such a library started reporting a 7 character serial number after a service "
       "action and the host computers now report errors."},
      {"Backup NVRAM", "Use this function to take a backup of the Library's NVRAM"},
      {"Restore NVRAM", "Use this function to restore a backup of the Library's NVRAM"},
      {"Reset CF Card Designator",
       "Each CF card has file CF.txt.  If the CF card is moved from one library to another, or "
       "from one node card to another"
       "in the same library, an error will posted (60Bx) saying the serial numbers on the CF "
       "card don't match.  This function will delete this file." NL
       "A new CF.txt file will be recreated on the next node card reset."},
      {"Purge Drive Flash Dump",
       "A Q811 drive will report FID ED when it has a drive dump in flash.  This can occur when "
       "a drive dummy FRU replacement"
       "occurs or for some other reason.  If the drive that is reporting the FID ED is going to "
       "stay in library then use this function to purge"
       "the drive dump to resolve the FID ED message."},
      {"Set Gripper Type",
       "Code levels prior to 8xxx level do not update the gripper type correctly during FRU "
       "replacement scenarios." NL
       "Thus, if you upgrade from LTO grippers to Universal grippers, this function allows you "
       "to set the type to Universal."},
      {"Set Calibration/Offset Mode",
       "This function enables an improved calibration algorithm/offset values to reduce issues "
       "with get/put failures."},
      {"Set NMA Detection Method",
       "This function enables the library to go No Motion Allowed (NMA) when the pivot motor "
       "detects and impact"
       "or the cartridge present sensor detects a cartridge while the accessor is in XY motion."},
      {"Vx9 Frame Pre-Installation Check",
       "This function is to be used when adding a frame to a library that has, or is going to "
       "have,"
       "an Vxx frame in the configuration. Run this test BEFORE adding the new frame, to "
       "determine how many frames can be configured"
       "while still staying under the current allowable slot limit."},
      {"Vx9 Frame Post-Installation Check",
       "This function is to be used after installing an Vxx frame to determine if it is"
       "leveled correctly, so that the calibration values are accurate.  It will indicate a "
       "failure if the calibration is off by +/- 1mm." NL
       "If it fails you must relevel the frame.  This only needs to be used if the library is on "
       "firmware levels 8620 or 8621." NL
       "If possible upgrade to 87xx or later code to remove this dependency."},
      {"Accessor Gain Setting",
       "This function, when enabled, will decrease the Gain setting on the accessor."},
      {"Node Card Check Type",
       "This function, will show a list of all the node cards that are not enhanced node cards."},
      {"Memory Verification / Correction",
       "This function should be used only under the guidance of QVS. Allows to access "
       "(read/write) some NVRAM structures."
       "The structures are listed in the left. Number 11 and 12 is only for Enhanced node "
       "card.\n"
       "There are three sections that shows the selected information. The first one, shows a "
       "list with all the Section Partitions.\n"
       "Second, shows the information of the selected partition. And on the right, there is a "
       "grid with the data in hexadecimal format, that is \n"
       " the NVRAM addresses and the value of each byte. Here, the user can change those values "
       "and then write them to NVRAM pressing the Apply button.\n"
       " There is the option to read NVRAM from a file or directly from the library."},
      {"Clear NVRAM Memory",
       "This function sends a message to the ACC and OPC nodes to kill NVRAM. After the "
       "confirmation, it will proceed to kill NVRAM."},
      {"IO Full Test",
       "Performs tests on the IO stations, according to configuration, using of the media "
       "types. And it also run tests on the accessors."},
      {"Directly Connecte Shuttle Car Code Load",
       "Downloads code to connected shuttle car using COMM port."},
      {"Jiggle ERP Settings",
       "This function, changes the ERP settings. With this Configuration Enabled the Library "
       "will try an ERP when it fails to get a Cartridge. \n"
       " With this Configuration Disabled the Library will only use regular ERP when trying to "
       "get a Cartridge."},
      {"Clear ESData",
       "This function, will proceed to reset all the ESData. You should POR library after "
       "performing it."},
      {"Inventory Checksum",
       "This function, changes the settings of Inventory(checksum / autocorrect)."},
      {"Clear Frame Drive Data", "This function, allows to deleted ghost drives in frames."},
      {"Set On/Offline Slots", "This function, allows to set on/offline HD and Non-HD slots."},
  };
  // The vector lives until program exit, so the returned reference never dangles.
  return topics;
}
