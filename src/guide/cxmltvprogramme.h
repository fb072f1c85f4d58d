#ifndef QUARNEL_CXMLTVPROGRAMME_H
#define QUARNEL_CXMLTVPROGRAMME_H

#include <string>

#include "guide/cguideparser.h"
#include "guide/cxmltvdata.h"

// A programme's details as an XMLTV guide gives them, assembled into the
// record the importer encodes, read with the parser's cursor on the
// programme onProgramme was given.

// The details into `record`: texts in `language` if the guide has them, else
// the first; CRIDs made under `authority` (none without one).
void readProgrammeDetails(cGuideParser& parser, cXmltvData& record, const std::string& language,
                          const std::string& authority);

// The title: in `language` if the guide has it, else the first; "" for none.
std::string readProgrammeTitle(cGuideParser& parser, const std::string& language);

#endif
