#ifndef QUARNEL_CXMLTVWRITER_H
#define QUARNEL_CXMLTVWRITER_H

#include <libxml/xmlwriter.h>

#include <string>

#include "cache/cdbiface.h"
#include "dvb/ceventview.h"

// Writes the cache as an XMLTV guide for the other screens of a home (Kodi,
// Jellyfin, tvheadend): a channel for each service, named as the receiver
// names it, then each event as a programme with its texts, genres,
// episode, rating, picture, sound, subtitles and programme CRID as the
// event carries them, in UTF-8. What the importer stored reads back the
// same: its description keeps the sentences (year, country, credits) it
// was given them in.
class cXmltvWriter {
  public:
    cXmltvWriter() = default;
    ~cXmltvWriter();
    cXmltvWriter(const cXmltvWriter&) = delete;
    cXmltvWriter& operator=(const cXmltvWriter&) = delete;

    // Starts the guide in `file` ("-": standard output); false when it
    // cannot be made.
    bool open(const std::string& file);
    // A channel, before any programme; `key` is the service's.
    void channel(const std::string& key, const std::string& name);
    // One event; an event without a title or a readable time is left out
    // (a programme must have both).
    void programme(const tEpgData& row, const cEventView& view);
    // Ends the guide; false when it could not be written whole.
    bool close();

    // The channel id of service `key`: "sid.onid.tsid.dvb", the form guides'
    // ids take.
    static std::string channelId(const std::string& key);
    // `text` as an XML text may hold it: UTF-8 (a text that is not is read
    // as ISO-8859-1), a DVB character-table selector and control codes
    // dropped, the DVB line break a new line.
    static std::string xmlText(const std::string& text);

  private:
    void element(const char* name, const std::string& text, const std::string& lang = "");
    // What follows the title, in the order the XMLTV DTD gives.
    void details(const cEventView& view, const std::string& lang);
    void categories(const cEventView& view);
    void episodeNumber(const char* system, const std::string& text);
    void pictureSoundAndSubtitles(const cEventView& view);
    void rating(const cEventView& view);

    xmlTextWriterPtr _writer = nullptr;
    bool _failed = false;
};

#endif
