#pragma once
// How the station reads one listing of the attached converters. Windows lists a converter with
// the serial number it was plugged in with until it is plugged in again, and one whose COM port
// is open (while the station asks its device, or in another program) may stand without a serial
// number. So an entry without one may stand for any known converter that is not listed under its
// own, and a known converter counts as pulled out only where no such entry can stand for it.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

struct ListingReading {
    // How many entries list each serial number (entries without one left out).
    std::map<std::string, int> listed;
    // Known converters surely pulled out: not listed under their serial number, and no entry
    // without one that could stand for them. While there are such entries, but fewer than known
    // converters missing, none of these counts as pulled out yet: it cannot be told which.
    std::set<std::string> pulledOut;
    // Entries without a serial number that no known converter missing can stand for.
    std::size_t unexplainedWithoutSerial = 0;
};

// `known`: the serial numbers the station tracks converters by (as listed at plug-in).
ListingReading ReadListing(const std::vector<std::string>& listing,
                           const std::vector<std::string>& known);

// Whether the converter listed as `serial` may still be attached: listed so, or possibly behind
// an entry without a serial number.
bool MayBeListed(const std::vector<std::string>& listing, const std::string& serial);
