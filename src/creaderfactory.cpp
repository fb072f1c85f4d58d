/*
 * Makes the reader for a type name, owned by the caller; null when unknown.
 */
#include "creaderfactory.h"

#include "crtreader.h"
#include "cxmltvreader.h"

iEpgReader* cReaderFactory::createReader(std::string type) {
    if (type == "uk_rt") return new cRadioTimesReader();
    if (type == "xmltv") return new cXmltvReader();
    return nullptr;
}
