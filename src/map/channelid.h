#ifndef QUARNEL_CHANNELID_H
#define QUARNEL_CHANNELID_H

#include <string>

// What a guide's channel id says besides the names: the channel's lasting
// name and feed in ids of the form "<Name>.<country>[@<feed>]", the name a
// site's id spells, and the country.

// The region an id's feed names ("BBCOne.uk@London"), as a word to add to a
// display name; "" when the id names none.
std::string regionOfFeed(const std::string& id);

// The channel's name in an id of the form "<Name>.<country>[@<feed>]"
// ("GREATromance.uk@UK", "ProSiebenMaxx.de@SD"), its words apart where the
// id's capitals part them ("Pro Sieben Maxx"), with what the feed says of
// quality, timeshift or region ("BBCOne.uk@London" is "BBC One London");
// "" for ids of other forms. Guides give such ids the channel's lasting
// name while a display name may be a season's ("GREAT! Christmas").
std::string nameOfId(const std::string& id);

// The name a site's id spells after its last ':' in words joined by '-'
// ("tv24.co.uk:bbc-one-south-east"), with blanks for the dashes; "" for ids
// of other forms.
std::string nameOfSlug(const std::string& id);

// The country a channel id names: the "fr" of "France3.fr@Alpes" or of a
// site's "tv.sfr.fr:1934" (an ISO 3166 code, or "uk"); "" when it names none.
std::string countryOfChannel(const std::string& id);

// Whether the id is a site's own ("tv24.co.uk:bbc-one"), whose country is
// the site's rather than the channel's.
bool isSitesId(const std::string& id);

// Whether `country` is the UK's or Ireland's, whose guides name channels alike.
bool namesOfTheUk(const std::string& country);

#endif
