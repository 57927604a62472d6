/*
 * Compares a listing with the known serial numbers by counting entries without one against the
 * known converters missing.
 */
#include "ListingReading.h"

#include <algorithm>

ListingReading ReadListing(const std::vector<std::string>& listing,
                           const std::vector<std::string>& known) {
    ListingReading reading;
    std::size_t withoutSerial = 0;
    for (const std::string& serial : listing) {
        if (serial.empty()) {
            ++withoutSerial;
        } else {
            ++reading.listed[serial];
        }
    }
    std::set<std::string> missing;
    for (const std::string& serial : known)
        if (!reading.listed.contains(serial)) missing.insert(serial);
    // With A, B and C known, a listing of A and three empty entries leaves one unexplained; A and
    // one empty entry matches neither branch, so nothing is reported.
    if (missing.size() <= withoutSerial) {
        reading.unexplainedWithoutSerial = withoutSerial - missing.size();
    } else if (withoutSerial == 0) {
        reading.pulledOut = std::move(missing);
    }
    return reading;
}

bool MayBeListed(const std::vector<std::string>& listing, const std::string& serial) {
    return std::any_of(listing.begin(), listing.end(), [&serial](const std::string& listed) {
        return listed.empty() || listed == serial;
    });
}
