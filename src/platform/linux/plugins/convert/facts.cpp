// What a photo says of itself, from the metadata blocks libvips hands over:
// when it was taken and where (EXIF, read with libexif), its description
// (XMP, IPTC or EXIF), and the nearest town to where it was taken (the
// GeoNames towns that libgeonames carries, offline).
#include <geonames/geonames.h>
#include <libexif/exif-data.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/linux/plugins/convert/internal.h"

namespace {

// Text as it stands in the file: UTF-8 when it is that, else Latin-1 (older
// cameras' and IPTC's usual), so that every caption is valid UTF-8.
std::string asUtf8(std::string_view text) {
    bool valid = true;
    for (std::size_t i = 0; i < text.size() && valid;) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        i += length > 0 ? length : 1;
    }
    std::string out;
    if (valid) {
        out = text;
    } else {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                out += c;
            } else {
                out += static_cast<char>(0xC0 | byte >> 6);
                out += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
    }
    // One line, without control characters and surrounding spaces.
    std::string line;
    for (const char c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            line += ' ';
        else
            line += c;
    }
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// What cameras write as the description of every photo, which describes none.
bool saysNothing(const std::string& description) {
    for (const char* placeholder :
         {"OLYMPUS DIGITAL CAMERA", "SONY DSC", "DIGITAL CAMERA", "Default", "DCIM"}) {
        if (description == placeholder)
            return true;
    }
    return description.empty();
}

std::string exifText(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_ASCII)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(entry->data);
    return asUtf8(std::string_view(bytes, strnlen(bytes, entry->size)));
}

// The XML text between from and the next "<", with its entities read.
std::string xmlText(std::string_view xml, std::size_t from) {
    const std::size_t end = xml.find('<', from);
    const std::string_view raw =
        xml.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            text += raw[i];
            continue;
        }
        const std::size_t semicolon = raw.find(';', i);
        if (semicolon == std::string_view::npos) {
            text += raw[i];
            continue;
        }
        const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
        unsigned long code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#')
            code = std::strtoul(std::string(name.substr(name[1] == 'x' ? 2 : 1)).c_str(), nullptr,
                                name[1] == 'x' ? 16 : 10);
        if (code == 0 || code > 0x10FFFF) {
            text += raw[i];
            continue;
        }
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | code >> 18);
            text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
        i = semicolon;
    }
    return text;
}

// XMP's dc:description: its first language alternative (the default comes
// first), or the text itself.
std::string xmpDescription(std::string_view xml) {
    const std::size_t at = xml.find("<dc:description");
    if (at == std::string_view::npos) {
        // The short form, an attribute of rdf:Description.
        const std::size_t attribute = xml.find("dc:description=");
        if (attribute == std::string_view::npos || attribute + 16 >= xml.size())
            return {};
        const char quote = xml[attribute + 15];
        const std::size_t end = xml.find(quote, attribute + 16);
        if (end == std::string_view::npos)
            return {};
        std::string value(xml.substr(attribute + 16, end - attribute - 16));
        value += '<';
        return asUtf8(xmlText(value, 0));
    }
    const std::size_t close = xml.find("</dc:description>", at);
    const std::string_view inside =
        xml.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
    const std::size_t item = inside.find("<rdf:li");
    const std::size_t start = inside.find('>', item == std::string_view::npos ? 0 : item);
    if (start == std::string_view::npos)
        return {};
    return asUtf8(xmlText(inside, start + 1));
}

unsigned be16(const std::uint8_t* bytes) {
    return static_cast<unsigned>(bytes[0]) << 8 | bytes[1];
}

// IPTC's caption (record 2, dataset 120) from Photoshop's resource block, in
// which the IPTC data are resource 0x0404.
std::string iptcCaption(const std::uint8_t* block, std::size_t size) {
    std::size_t at = 0;
    static constexpr char photoshop[] = "Photoshop 3.0";
    if (size > sizeof photoshop && !std::memcmp(block, photoshop, sizeof photoshop))
        at = sizeof photoshop;
    while (at + 12 <= size && !std::memcmp(block + at, "8BIM", 4)) {
        const unsigned id = be16(block + at + 4);
        std::size_t name = block[at + 6] + 1u;
        name += name % 2;
        if (at + 6 + name + 4 > size)
            break;
        const std::uint8_t* length = block + at + 6 + name;
        const std::size_t dataSize =
            static_cast<std::size_t>(length[0]) << 24 | length[1] << 16 | length[2] << 8 | length[3];
        const std::size_t data = at + 6 + name + 4;
        if (data + dataSize > size)
            break;
        if (id == 0x0404) {
            for (std::size_t i = data; i + 5 <= data + dataSize;) {
                if (block[i] != 0x1C)
                    break;
                const unsigned record = block[i + 1], dataset = block[i + 2];
                const std::size_t count = be16(block + i + 3);
                if ((count & 0x8000) || i + 5 + count > data + dataSize)
                    break;
                if (record == 2 && dataset == 120)
                    return asUtf8(std::string_view(reinterpret_cast<const char*>(block + i + 5), count));
                i += 5 + count;
            }
        }
        at = data + dataSize + dataSize % 2;
    }
    return {};
}

// A position as a caption gives it: "48.857° N, 2.352° E".
std::string positionText(double latitude, double longitude) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f\u00B0 %c, %.3f\u00B0 %c", std::fabs(latitude),
                  latitude < 0 ? 'S' : 'N', std::fabs(longitude), longitude < 0 ? 'W' : 'E');
    return text;
}

// A town is the place of a photo taken at most this far from it.
constexpr double maxTownKilometres = 100;

struct Town {
    double latitude, longitude;
    int index;
};

double kilometresBetween(double latitudeA, double longitudeA, double latitudeB, double longitudeB) {
    constexpr double radians = M_PI / 180;
    const double dLatitude = (latitudeB - latitudeA) * radians,
                 dLongitude = (longitudeB - longitudeA) * radians;
    const double h = std::sin(dLatitude / 2) * std::sin(dLatitude / 2) +
                     std::cos(latitudeA * radians) * std::cos(latitudeB * radians) *
                         std::sin(dLongitude / 2) * std::sin(dLongitude / 2);
    return 2 * 6371.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace

std::string takenFromExif(const std::uint8_t* exif, std::size_t size) {
    ExifData* data = exif_data_new_from_data(exif, static_cast<unsigned>(size));
    if (!data)
        return {};
    std::string taken = exifText(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (taken.empty())
        taken = exifText(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED);
    if (taken.empty())
        taken = exifText(data, EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    exif_data_unref(data);
    // Cameras without a clock set write zeros or spaces.
    if (taken.size() < 10 || taken.rfind("0000", 0) == 0)
        return {};
    return taken;
}

bool positionFromExif(const std::uint8_t* exif, std::size_t size, double& latitude, double& longitude) {
    ExifData* data = exif_data_new_from_data(exif, static_cast<unsigned>(size));
    if (!data)
        return false;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    auto degrees = [&](ExifTag tag, ExifTag referenceTag, const char negative, double& value) {
        ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_GPS], tag);
        ExifEntry* reference = exif_content_get_entry(data->ifd[EXIF_IFD_GPS], referenceTag);
        if (!entry || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 3 || !entry->data)
            return false;
        value = 0;
        for (unsigned part = 0; part < 3; ++part) {
            const ExifRational r = exif_get_rational(entry->data + 8 * part, order);
            if (r.denominator == 0)
                return false;
            value += static_cast<double>(r.numerator) / r.denominator / std::pow(60.0, part);
        }
        if (reference && reference->data && reference->size > 0 && reference->data[0] == negative)
            value = -value;
        return true;
    };
    const bool found = degrees(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE),
                               static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), 'S', latitude) &&
                       degrees(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE),
                               static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), 'W', longitude) &&
                       std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180;
    exif_data_unref(data);
    return found;
}

std::string descriptionOf(const std::uint8_t* exif, std::size_t exifSize, const std::uint8_t* xmp,
                          std::size_t xmpSize, const std::uint8_t* iptc, std::size_t iptcSize) {
    // XMP first, as the newest and the one in UTF-8; then IPTC; then EXIF.
    if (xmp) {
        if (std::string text = xmpDescription(std::string_view(reinterpret_cast<const char*>(xmp), xmpSize));
            !saysNothing(text))
            return text;
    }
    if (iptc) {
        if (std::string text = iptcCaption(iptc, iptcSize); !saysNothing(text))
            return text;
    }
    if (exif) {
        if (ExifData* data = exif_data_new_from_data(exif, static_cast<unsigned>(exifSize))) {
            std::string text = exifText(data, EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION);
            exif_data_unref(data);
            if (!saysNothing(text))
                return text;
        }
    }
    return {};
}

std::string placeNear(double latitude, double longitude) {
    static std::once_flag once;
    static std::vector<Town> towns;
    std::call_once(once, [] {
        const int count = geonames_get_n_cities();
        towns.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            GeonamesCity* city = geonames_get_city(i);
            if (!city)
                continue;
            towns.push_back({geonames_city_get_latitude(city), geonames_city_get_longitude(city), i});
            geonames_city_free(city);
        }
    });
    const Town* nearest = nullptr;
    double nearestKilometres = maxTownKilometres;
    for (const Town& town : towns) {
        const double kilometres = kilometresBetween(latitude, longitude, town.latitude, town.longitude);
        if (kilometres < nearestKilometres) {
            nearest = &town;
            nearestKilometres = kilometres;
        }
    }
    if (!nearest)
        return positionText(latitude, longitude);
    GeonamesCity* city = geonames_get_city(nearest->index);
    std::string name = asUtf8(geonames_city_get_name(city) ? geonames_city_get_name(city) : "");
    const std::string country =
        asUtf8(geonames_city_get_country(city) ? geonames_city_get_country(city) : "");
    geonames_city_free(city);
    if (name.empty())
        return positionText(latitude, longitude);
    return country.empty() ? name : name + ", " + country;
}
