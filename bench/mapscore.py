#!/usr/bin/env python3
"""Scores quarnel-map on the channel-names development set twice: by names alone, as the
set's own score.py does, and with the box's own events, simulated.

usage: bench/mapscore.py [-v] path/to/quarnel-map [path/to/channel-names]
       (the set defaults to ../shared/realdata/channel-names beside the project)

The simulation gives every service of a line-up a schedule: its channel's programmes (from a
pool of titles shared by all channels), a regional feed's own news in two slots a day, a +1
feed's an hour later, an HD feed's the same as its channel's. The channel and feed come from
the line-up's xmltv id; a service without one shares its schedule with the services of its
name (HD and SD copies alike). Most services hold a day of their events in the cache (source
0, EIT bytes), the rest only the events now and next. Each guide's channels carry, as guides write them, the programmes of their true service (else those their own id
gives, else programmes of their own): a quarter of the titles reworded ("New: ", "(R)", a
year), a fifth of the starts a few minutes off, a tenth of the programmes missing.

Printed: the set's score.py lines for names alone, then the same lines for the guides with the
box's events (named events/<site>) with the box at four hours of the day (now, and 6, 12 and
18 hours on; MAPSCORE_NOW, in seconds since 1970, sets the first), then the worst of each
against its goals:
names alone at most 1% of confident lines wrong on every guide (right at least 95% in the UK,
90% in France); with events at least 98% right and at most 0.5% wrong on every guide.
Exit status 0 when every goal is met.
"""
import os
import random
import re
import shutil
import sqlite3
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
POOL = ['News', 'Weather', 'Friends', 'The Chase', 'Pointless', 'Tipping Point', 'Countdown',
        'Bargain Hunt', 'Homes Under the Hammer', 'Escape to the Country', 'Doctors',
        'Neighbours', 'Home and Away', 'Emmerdale', 'Coronation Street', 'EastEnders',
        'The Simpsons', 'Family Guy', 'Top Gear', 'Grand Designs', 'Antiques Road Trip',
        'Flog It', 'Cash in the Attic', 'Match of the Day', 'Question Time', 'Panorama',
        'Newsnight', 'Film', 'Le Journal', 'Des chiffres et des lettres', 'Plus belle la vie',
        'Koh-Lanta', 'Fort Boyard', 'Questions pour un champion', 'Cartoons', 'Teleshopping',
        'Documentary', 'Live Sport', 'Music Videos', 'Comedy Hour', 'Crime Files',
        'Wildlife Special', 'Cooking Show', 'Travel Guide', 'Quiz Night', 'Late Movie',
        'Morning Show', 'Breakfast', 'Kids Club', 'History Hour', 'Science Now']
# Feeds of one channel that carry its programmes; any other feed (a region, a
# language, another country) has news of its own.
MAIN_FEEDS = {'', 'SD', 'UK'}


def family_and_feed(xmltv_id):
    """('ITV1.uk', 'Granada') for 'ITV1.uk@Granada'; (None, '') for a site's own id."""
    if not xmltv_id or ':' in xmltv_id or '.' not in xmltv_id:
        return None, ''
    family, _, feed = xmltv_id.partition('@')
    return family, feed


def schedule(seed, feed, start, hours):
    """(start, stop, title) of a channel's programmes from `start` for `hours` hours."""
    rng = random.Random(seed)
    # A feed names a region, a quality and a timeshift, in that order
    # ("AngliaPlus1", "LondonHD").
    main = re.sub(r'(U?HD)$', '', feed or '')
    plus = re.search(r'Plus(\d+)$', main)
    shift = int(plus.group(1)) * 3600 if plus else 0
    main = main[:plus.start()] if plus else main
    regional = main not in MAIN_FEEDS
    out = []
    t = start - shift
    while t < start + hours * 3600:
        length = rng.choice((15, 30, 30, 45, 60, 60, 90, 120)) * 60
        title = rng.choice(POOL) + ' ' + str(rng.randrange(1, 40))
        day_seconds = t % 86400
        # Two slots a day carry the news: a region's own where it has one.
        if day_seconds in (18 * 3600, 22 * 3600 + 1800):
            length = 1800
            title = '%s News' % main if regional else 'National News'
        else:
            for slot in (18 * 3600, 22 * 3600 + 1800):
                if day_seconds < slot < day_seconds + length:
                    length = slot - day_seconds
        out.append((t + shift, t + shift + length, title))
        t += length
    return out


def as_guide_writes(programmes, rng):
    """The programmes reworded, moved a little, some missing, as guides write them."""
    out = []
    for start, stop, title in programmes:
        if rng.random() < 0.1:
            continue
        r = rng.random()
        if r < 0.08:
            title = 'New: ' + title
        elif r < 0.16:
            title = title + ' (R)'
        elif r < 0.22:
            title = title + ' (2019)'
        elif r < 0.25:
            title = title.upper()
        if rng.random() < 0.2:
            start += rng.choice((-4, -3, -2, -1, 1, 2, 3, 4)) * 60
        out.append((start, stop, title))
    return out


def bcd(n):
    return ((n // 10) << 4) | (n % 10)


def eit_event(event_id, start, stop, title):
    """The bytes of an EIT event with a short event descriptor, as a receiver stores it."""
    days, seconds = divmod(start, 86400)
    mjd = 40587 + days
    duration = stop - start
    name = title.encode('utf-8')
    descriptor = bytes([0x4D, 5 + len(name)]) + b'eng' + bytes([len(name)]) + name + bytes([0])
    header = bytes([event_id >> 8, event_id & 0xFF, mjd >> 8, mjd & 0xFF,
                    bcd(seconds // 3600), bcd(seconds % 3600 // 60), bcd(seconds % 60),
                    bcd(duration // 3600), bcd(duration % 3600 // 60), bcd(duration % 60),
                    0x40 | (len(descriptor) >> 8), len(descriptor) & 0xFF])
    return header + descriptor


def lineup_ids(folder):
    """service key -> xmltv id, from the line-up's source channel list."""
    source = os.path.join(folder, 'source')
    ids = {}
    for name in os.listdir(source):
        if name.startswith('freeview.co.uk'):
            for ch in ET.parse(os.path.join(source, name)).getroot():
                onid, _, sid = ch.get('site_id').partition('#')
                ids['%s:%s:1' % (sid, onid)] = ch.get('xmltv_id') or ''
        elif name.startswith('canalplus.com'):
            for ch in ET.parse(os.path.join(source, name)).getroot():
                ids['%d:1:1' % int(ch.get('site_id').lstrip('#'))] = ch.get('xmltv_id') or ''
    return ids


def service_names(folder):
    """service key -> name, from the line-up's services.sql."""
    con = sqlite3.connect(':memory:')
    con.execute('create table services (serviceKey text, name text, provider text)')
    with open(os.path.join(folder, 'services.sql'), encoding='utf-8') as f:
        con.executescript(f.read())
    names = dict(con.execute('select serviceKey, name from services'))
    con.close()
    return names


class Simulation:
    def __init__(self, score, folder, now):
        self.score = score
        self.folder = folder
        self.now = now
        self.ids = lineup_ids(folder)
        self.names = service_names(folder)
        self.cache = {}

    def service_schedule(self, key):
        if key not in self.cache:
            family, feed = family_and_feed(self.ids.get(key, ''))
            if not family:
                # No id: copies of one channel share a name but for its quality.
                family = re.sub(r'\s*(U?HD|SD)$', '', self.names.get(key, key).upper())
                feed = ''
            self.cache[key] = schedule(family, feed, self.now - 6 * 3600, 54)
        return self.cache[key]

    def add_events(self, db):
        con = sqlite3.connect(db)
        for key in sorted(self.names):
            programmes = self.service_schedule(key)
            if random.Random(key).random() < 0.8:   # a day ahead
                kept = [p for p in programmes if self.now - 3600 <= p[1] and p[0] < self.now + 86400]
            else:                                    # now and next
                kept = [p for p in programmes if p[1] > self.now][:2]
            for n, (start, stop, title) in enumerate(kept):
                con.execute('insert into epgcache values (?, ?, ?, ?, 0, ?)',
                            (key, n + 1, start, stop, eit_event(n + 1, start, stop, title)))
        con.commit()
        con.close()

    def write_guide(self, site, out_folder):
        truth = self.score.load_truth(site, self.folder)
        tree = ET.parse(os.path.join(self.folder, 'guide-%s.xml' % site))
        root = tree.getroot()
        for programme in root.findall('programme'):
            root.remove(programme)
        rng = random.Random(site)
        for channel in root.findall('channel'):
            cid = channel.get('id')
            keys = sorted(truth.get(cid, ()))
            if keys:
                programmes = self.service_schedule(keys[0])
            else:
                family, feed = family_and_feed(cid)
                programmes = schedule(family or cid, feed, self.now - 6 * 3600, 54)
            for start, stop, title in as_guide_writes(programmes, rng):
                p = ET.SubElement(root, 'programme', start=xmltv_time(start),
                                  stop=xmltv_time(stop), channel=cid)
                ET.SubElement(p, 'title').text = title
        tree.write(os.path.join(out_folder, 'guide-%s.xml' % site), encoding='utf-8',
                   xml_declaration=True)


def score_with_events(score, tool, countries, work, now, verbose):
    """score.run on the guides as the simulation writes them, the box holding its events at
    `now`; its lines are named events/<site>."""
    simulated = []
    make_db = score.make_db
    sims = {}
    for prefix, folder, sites in countries:
        sim_folder = os.path.join(work, 'events-%d' % now, prefix or 'uk')
        os.makedirs(sim_folder)
        for name in os.listdir(folder):
            if name.startswith(('truth-', 'review-')) or name == 'services.sql':
                shutil.copy(os.path.join(folder, name), sim_folder)
        sims[sim_folder] = Simulation(score, folder, now)
        for site in sites:
            sims[sim_folder].write_guide(site, sim_folder)
        simulated.append(('events/' + prefix, sim_folder, sites))

    def make_db_with_events(path, folder=score.HERE):
        services = make_db(path, folder)
        sims[folder].add_events(path)
        return services

    score.make_db = make_db_with_events
    score.COUNTRIES = tuple(simulated)
    print('-- the box at %s UTC' % time.strftime('%H:00', time.gmtime(now)))
    try:
        return score.run(tool, os.path.join(work, 'events-%d' % now), verbose)
    finally:
        score.make_db = make_db


def xmltv_time(t):
    return time.strftime('%Y%m%d%H%M%S +0000', time.gmtime(t))


def main():
    args = [a for a in sys.argv[1:] if a != '-v']
    verbose = '-v' in sys.argv[1:]
    if not 1 <= len(args) <= 2:
        sys.exit(__doc__.strip().splitlines()[2])
    tool = os.path.abspath(args[0])
    data = os.path.abspath(args[1] if len(args) > 1 else
                           os.path.join(HERE, '..', '..', 'shared', 'realdata', 'channel-names'))
    sys.path.insert(0, data)
    import score

    countries = score.COUNTRIES
    with tempfile.TemporaryDirectory(prefix='quarnel-mapscore-') as work:
        # Names alone, a country at a time: each has its own goal.
        failed, names_wrong, names_right = False, 0.0, {}
        for country in countries:
            score.COUNTRIES = (country,)
            country_failed, right, wrong = score.run(tool, work, verbose)
            failed = failed or country_failed
            names_right[country[0] or 'uk/'] = right
            names_wrong = max(names_wrong, wrong)
        # The same guides, with the box's own events, at four hours of the
        # day: what the box holds now and next, and which slots its day
        # covers, change with the hour.
        first = int(os.environ.get('MAPSCORE_NOW') or time.time()) // 3600 * 3600
        events_failed, events_right, events_wrong = False, 1.0, 0.0
        for hour in range(0, 24, 6):
            run_failed, right, wrong = score_with_events(score, tool, countries, work,
                                                         first + hour * 3600, verbose)
            events_failed = events_failed or run_failed
            events_right = min(events_right, right)
            events_wrong = max(events_wrong, wrong)
    print('names alone, worst: %.1f%% mapped right in the UK (goal >= 95%%), %.1f%% in France '
          '(goal >= 90%%), %.1f%% confident lines wrong (goal <= 1%%)'
          % (100 * names_right['uk/'], 100 * names_right['fr/'], 100 * names_wrong))
    print('with the box\'s events, worst: %.1f%% mapped right (goal >= 98%%), %.1f%% confident '
          'lines wrong (goal <= 0.5%%)' % (100 * events_right, 100 * events_wrong))
    good = (not failed and not events_failed and names_wrong <= 0.01 and
            names_right['uk/'] >= 0.95 and names_right['fr/'] >= 0.90 and events_right >= 0.98
            and events_wrong <= 0.005)
    sys.exit(0 if good else 1)


if __name__ == '__main__':
    main()
