// The converters' functions as the packer calls them: each goes to the
// converters' plugin, loaded at the first call, so that the tool's other
// commands never load libvips or FFmpeg.
#include "platform/linux/convert/convert.h"

#include "platform/linux/convert/service.h"
#include "platform/linux/kernel/plugins.h"

namespace {

const platform::ConvertService* service() {
    return platform::pluginTable<platform::ConvertService>("convert.so", "vellumineConvertService",
                                                           "converting pictures, videos and sounds");
}

}  // namespace

EmbeddedMedium embedMedium(const std::string& path, MediumUse use, const ConvertOptions& options) {
    if (const platform::ConvertService* converters = service())
        return converters->embed(path, use, options);
    EmbeddedMedium medium;
    medium.error = path + " cannot be read: the converters' plugin (convert.so) is missing";
    return medium;
}

MediumFacts tellMedium(const std::string& path) {
    const platform::ConvertService* converters = service();
    return converters ? converters->tell(path) : MediumFacts{};
}

EmbeddedMedium embedSoundTrack(const std::string& path, double leadSeconds) {
    if (const platform::ConvertService* converters = service())
        return converters->soundTrack(path, leadSeconds);
    EmbeddedMedium medium;
    medium.error = path + " cannot be read: the converters' plugin (convert.so) is missing";
    return medium;
}

PictureFacts describePicture(const std::string& path) {
    const platform::ConvertService* converters = service();
    return converters ? converters->describe(path) : PictureFacts{};
}
