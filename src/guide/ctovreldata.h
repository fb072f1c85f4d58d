#ifndef QUARNEL_CTOVRELDATA_H
#define QUARNEL_CTOVRELDATA_H

#include <ctime>
#include <string>

#include "dvb/eventencoding.h"
#include "dvb/iepgdata.h"

// One programme of a Radio Times listings file: the 23 `~`-separated fields
// of its line, and its encoding as a DVB EIT event.
class cTovrelData : public iEpgData {
  public:
    explicit cTovrelData(std::string key);
    ~cTovrelData() override;

    // Fills the record from one listing line; false when the line is refused
    // (not 23 fields, a date or time text too short to hold its numbers, or a
    // duration whose seconds do not fit 32 bits). `previousEnd` is the end
    // of the programme read just before (-1: none); it settles which of a local
    // time shown twice on the night the clocks go back is meant.
    bool setEventData(std::string data, int timeOffset, time_t previousEnd = -1);
    // The same for the `length` bytes at `line`, which it does not keep.
    bool setEventData(const char* line, size_t length, int timeOffset, time_t previousEnd);
    void getEventStruct(U8*& data, int& length) const override;
    // Why the last setEventData refused its line. After a duration out of
    // range, the start and stop times give the slot the line named (-1 when
    // its start cannot be told).
    enum tRefusal : unsigned char { NOT_REFUSED, FIELD_COUNT, UNREADABLE_TIME, DURATION };
    tRefusal getRefusal() const { return refusal; }
    // How its texts are written: as they are, unless the run says otherwise.
    void setTextEncoding(tTextEncoding encoding) { _encoding = encoding; }

  private:
    void setRefusedSlot(std::string title, const struct tm& wall, long long minutes,
                        time_t previousEnd);
    U8 getGenre(const std::string& genre) const;
    // The start of the listing, whose date and time are `wall`, in UTC: by
    // the "(GMT) " or "(BST) " title marker, which is removed from the title,
    // else by the local time zone.
    time_t startOfListing(const struct tm& wall, time_t previousEnd);
    // The short event text: the subtitle, else the episode ("3/6" reads
    // "Episode 3 of 6", made in `scratch`).
    const std::string& shortText(std::string& scratch) const;

    tTextEncoding _encoding = TEXT_RAW;
    std::string name;
    std::string subtitle;
    std::string episode;
    int year = 0;
    std::string director;
    std::string cast;
    bool premiere = false;
    bool film = false;
    bool repeat = false;
    bool subtitled = false;
    bool widescreen = false;
    bool new_series = false;
    bool deaf_signed = false;
    bool black_white = false;
    int starRating = 0;
    int certificate = 0;
    std::string genre;
    std::string description;
    bool choice = false;
    std::string startdate;
    std::string starttime;
    std::string stoptime;
    int duration = 0;
    tRefusal refusal = NOT_REFUSED;
};

// A listing date (DD/MM/YYYY) and time (HH:MM) read at fixed positions as
// wall-clock time of the process's time zone; -1 when not representable. A
// time the clocks show twice is read as daylight time, one they skip as
// standard time.
time_t parseDateTime(std::string date, std::string time);

// Whether a subtitle field holds an episode number ("14/20, series 4",
// "3&4", "series 2") rather than an episode title.
bool readsAsEpisodeNumber(const std::string& text);

#endif
