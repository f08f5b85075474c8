// Between the converters' front (convert.cpp) and their workers
// (workers.cpp): the calls of convert.h as made in this process, which a
// worker makes for its caller, and the running workers' side of them.
#pragma once

#include "platform/linux/convert/convert.h"

EmbeddedMedium embedMediumHere(const std::string& path, MediumUse use, const ConvertOptions& options);
MediumFacts tellMediumHere(const std::string& path);
EmbeddedMedium embedSoundTrackHere(const std::string& path, double leadSeconds);
PictureFacts describePictureHere(const std::string& path);

// The workers the calls go to, or null when there are none (and in a worker).
ConvertWorkers::State* runningWorkers();
// The call made in a worker, waited for.
EmbeddedMedium workerEmbed(ConvertWorkers::State& workers, const std::string& path, MediumUse use,
                           const ConvertOptions& options);
MediumFacts workerTell(ConvertWorkers::State& workers, const std::string& path);
EmbeddedMedium workerSoundTrack(ConvertWorkers::State& workers, const std::string& path, double leadSeconds);
PictureFacts workerDescribe(ConvertWorkers::State& workers, const std::string& path);
