// The converters' functions as the packer calls them: a JPEG that goes in as
// it is is told and checked here; everything else goes to the converters'
// plugin, loaded at the first call, so that the tool's other commands, and a
// pack of such JPEGs, never load libvips or FFmpeg. While converter workers
// run (workers.cpp), each call is made in one of them.
#include "platform/linux/convert/convert.h"

#include "platform/linux/convert/here.h"
#include "platform/linux/convert/plainjpeg.h"
#include "platform/linux/convert/service.h"
#include "platform/linux/kernel/plugins.h"

namespace {

const platform::ConvertService* service() {
    return platform::pluginTable<platform::ConvertService>("convert.so", "vellumineConvertService",
                                                           "converting pictures, videos and sounds");
}

}  // namespace

EmbeddedMedium embedMediumHere(const std::string& path, MediumUse use, const ConvertOptions& options) {
    if (std::optional<EmbeddedMedium> plain = embedPlainJpeg(path, use, options))
        return std::move(*plain);
    if (const platform::ConvertService* converters = service())
        return converters->embed(path, use, options);
    EmbeddedMedium medium;
    medium.error = path + " cannot be read: the converters' plugin (convert.so) is missing";
    return medium;
}

MediumFacts tellMediumHere(const std::string& path) {
    if (std::optional<MediumFacts> plain = tellPlainJpeg(path))
        return *plain;
    const platform::ConvertService* converters = service();
    return converters ? converters->tell(path) : MediumFacts{};
}

PictureFacts describePictureHere(const std::string& path) {
    const platform::ConvertService* converters = service();
    return converters ? converters->describe(path) : PictureFacts{};
}

EmbeddedMedium embedSoundTrackHere(const std::string& path, double leadSeconds) {
    if (const platform::ConvertService* converters = service())
        return converters->soundTrack(path, leadSeconds);
    EmbeddedMedium medium;
    medium.error = path + " cannot be read: the converters' plugin (convert.so) is missing";
    return medium;
}

EmbeddedMedium embedMedium(const std::string& path, MediumUse use, const ConvertOptions& options) {
    if (ConvertWorkers::State* workers = runningWorkers())
        return workerEmbed(*workers, path, use, options);
    return embedMediumHere(path, use, options);
}

MediumFacts tellMedium(const std::string& path) {
    // A JPEG's header is read here at once: only what needs the plugin goes
    // to a worker.
    if (ConvertWorkers::State* workers = runningWorkers()) {
        if (std::optional<MediumFacts> plain = tellPlainJpeg(path))
            return *plain;
        return workerTell(*workers, path);
    }
    return tellMediumHere(path);
}

EmbeddedMedium embedSoundTrack(const std::string& path, double leadSeconds) {
    if (ConvertWorkers::State* workers = runningWorkers())
        return workerSoundTrack(*workers, path, leadSeconds);
    return embedSoundTrackHere(path, leadSeconds);
}

PictureFacts describePicture(const std::string& path) {
    if (ConvertWorkers::State* workers = runningWorkers())
        return workerDescribe(*workers, path);
    return describePictureHere(path);
}
