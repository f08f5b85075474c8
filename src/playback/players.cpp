// The players of several windows: their states taken in and out of
// playbackState, and the timer that drives them (classic's period, or
// smooth's frames).
#include "playback/players.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "playback/sequencer.h"
#include "playback/state.h"
#include "playback/video.h"
#include "sound/sound.h"

namespace {

struct Player {
    HWND window = nullptr;
    PlaybackState state{};
    bool withSound = false;
    // The player's open videos: the table is a stack that every slide's
    // release pops, so each player keeps its own.
    std::vector<VideoSlot> videos = std::vector<VideoSlot>(videoSlotCount);
    std::int32_t videoCount = 0;
    bool stopped = false;  // stopped during another call; removed after it
    // The sequencer's timer of the slide on screen, killed at once: this
    // module's timer calls styleTick instead.
    UINT_PTR disowned = 0;
};

std::vector<std::unique_ptr<Player>>& players = *new std::vector<std::unique_ptr<Player>>;
UINT_PTR driveTimer = 0;
// The player whose state is in playbackState while its call runs.
Player* current = nullptr;

void takeIn(const Player& player) {
    playbackState = player.state;
    std::copy(player.videos.begin(), player.videos.end(), videoSlots);
    openVideos = player.videoCount;
}

void takeOut(Player& player) {
    player.state = playbackState;
    std::copy(videoSlots, videoSlots + videoSlotCount, player.videos.begin());
    player.videoCount = openVideos;
}

// Runs call with the player's state in playbackState (and its videos in the
// video table) and its sound on or off.
// A call made while another runs (a window destroyed inside a message box's
// loop) keeps the other's state and gives it back afterwards.
template <typename Call>
void asPlayer(Player& player, Call call) {
    Player* outer = current;
    if (outer)
        takeOut(*outer);
    takeIn(player);
    current = &player;
    setSoundOutput(player.withSound);
    call();
    // Every slide start makes a timer of the sequencer's own. Its id stays in
    // the state, so that the sequencer's KillTimer of it later finds nothing;
    // this module's timer, alive throughout, never has that id.
    if (playbackState.timerId && playbackState.timerId != player.disowned) {
        KillTimer(nullptr, playbackState.timerId);
        player.disowned = playbackState.timerId;
    }
    takeOut(player);
    current = outer;
    if (outer)
        takeIn(*outer);
    setSoundOutput(outer ? outer->withSound : true);
}

void removeStopped() {
    if (current)
        return;
    std::erase_if(players, [](const std::unique_ptr<Player>& player) { return player->stopped; });
    if (players.empty() && driveTimer) {
        KillTimer(nullptr, driveTimer);
        driveTimer = 0;
    }
}

void CALLBACK drivePlayers(HWND window, UINT message, UINT_PTR id, DWORD time);

// Smooth: the timer wakes at the soonest of the players' next frames (each
// player's state says when its own is due; a still hold rests till its end).
// Classic's timer keeps its period.
void rearmDriveTimer() {
    if (!driveTimer || !smoothPlayback() || current)
        return;
    const DWORD now = GetTickCount();
    UINT soonest = 0;
    for (const std::unique_ptr<Player>& player : players)
        if (!player->stopped) {
            UINT delay = 0;
            asPlayer(*player, [&] { delay = delayToStyleTick(now); });
            soonest = soonest == 0 ? delay : std::min(soonest, delay);
        }
    if (soonest)
        SetTimer(nullptr, driveTimer, soonest, drivePlayers);
}

void CALLBACK drivePlayers(HWND, UINT, UINT_PTR, DWORD time) {
    // A tick inside a player's call (a message box's loop) waits for the next.
    if (current)
        return;
    for (std::size_t i = 0; i < players.size(); ++i)
        if (!players[i]->stopped)
            asPlayer(*players[i], [&] { styleTick(time); });
    removeStopped();
    rearmDriveTimer();
}

Player* playerOf(HWND window) {
    for (const std::unique_ptr<Player>& player : players)
        if (player->window == window && !player->stopped)
            return player.get();
    return nullptr;
}

int playing() {
    int count = 0;
    for (const std::unique_ptr<Player>& player : players)
        count += player->stopped ? 0 : 1;
    return count;
}

}  // namespace

bool startPlayer(SlideRecord* slides, HWND window, std::int32_t areaWidth, std::int32_t areaHeight,
                 double displayScale, std::int32_t periodMs, std::int32_t startIndex, ShowHeader* header,
                 bool withSound) {
    if (!driveTimer)
        driveTimer = SetTimer(nullptr, 0, static_cast<UINT>(periodMs), drivePlayers);
    players.push_back(std::make_unique<Player>());
    Player& player = *players.back();
    player.window = window;
    player.withSound = withSound;
    int started = 0;
    asPlayer(player, [&] {
        started = startSlide(slides, window, areaWidth, areaHeight, displayScale, periodMs, startIndex, header);
    });
    rearmDriveTimer();
    return started != 0 && driveTimer != 0;
}

bool hasPlayer(HWND window) {
    return playerOf(window) != nullptr;
}

int stopPlayer(HWND window) {
    Player* player = playerOf(window);
    if (!player)
        return playing();
    asPlayer(*player, [] { stopShow(); });
    player->stopped = true;
    removeStopped();
    return playing();
}
