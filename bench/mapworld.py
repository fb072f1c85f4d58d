"""The world quarnel-map's benchmarks and fitting run in: the box's own events of every service
of a line-up, and the guides' programmes of every channel, as rough as the real ones.

A module of bench/mapscore.py and bench/mapfit.py; only the Python standard library.

Every service of a line-up broadcasts its channel's schedule, made from the line-up's xmltv ids
(the channel and its feed): a regional feed airs its channel's national programmes but for its
own news and an opt-out an evening; a +N feed airs them N hours later; an HD feed as its SD one;
a news channel's programmes go out overnight on a general channel (a simulcast). A service
without an id shares a schedule with the services of its name in other qualities.
The box holds, for most services, a day of their events, for some only now and next, for a few
none. A guide's channel carries its true service's programmes (else those its own id gives,
else programmes of its own), as a guide writes them: some missing, some under another title,
some moved, starts a few minutes off, titles reworded; in some worlds the whole guide is an
hour late (local time written as UTC).
"""
import ast
import os
import random
import re
import sqlite3
import time
import xml.etree.ElementTree as ET

WORDS = ['News', 'Weather', 'Friends', 'Chase', 'Pointless', 'Tipping Point', 'Countdown',
         'Bargain Hunt', 'Homes Under the Hammer', 'Escape to the Country', 'Doctors',
         'Neighbours', 'Home and Away', 'Emmerdale', 'Coronation Street', 'EastEnders',
         'Simpsons', 'Family Guy', 'Top Gear', 'Grand Designs', 'Antiques Road Trip',
         'Flog It', 'Match of the Day', 'Question Time', 'Panorama', 'Newsnight', 'Le Journal',
         'Des chiffres et des lettres', 'Plus belle la vie', 'Koh-Lanta', 'Fort Boyard',
         'Tatort', 'Rote Rosen', 'Sturm der Liebe', 'Wer weiss denn sowas', 'Brisant',
         'Documentary', 'Live Sport', 'Comedy Hour', 'Crime Files', 'Wildlife Special',
         'Cooking Show', 'Travel Guide', 'Quiz Night', 'Late Movie', 'Morning Show',
         'Kids Club', 'History Hour', 'Science Now', 'Auction Room', 'Car Clinic']
# Titles every kind of channel airs at the same hours (the news, shopping, a film).
GENERIC = ['News', 'Teleshopping', 'Film', 'Weather', 'Cartoons', 'Music']
# Feeds of one channel that carry its programmes; any other feed (a region, a language,
# another country) has programmes of its own in some slots.
MAIN_FEEDS = {'', 'SD', 'UK'}
# The news channel whose programmes a general channel airs overnight, by country.
SIMULCASTS = {'uk': [('BBCOne.uk', 'BBCNews.uk'), ('BBCTwo.uk', 'BBCNews.uk')],
              'fr': [('France3.fr', 'Franceinfo.fr'), ('France2.fr', 'Franceinfo.fr')],
              'de': [('DasErste.de', 'tagesschau24.de'), ('ZDF.de', 'tagesschau24.de')]}


def family_and_feed(xmltv_id):
    """('ITV1.uk', 'Granada') for 'ITV1.uk@Granada'; (None, '') for a site's own id."""
    if not xmltv_id or ':' in xmltv_id or '.' not in xmltv_id:
        return None, ''
    family, _, feed = xmltv_id.partition('@')
    return family, feed


def parse_feed(feed):
    """(region, hours shifted) of a feed: 'AnglIaPlus1HD' is ('Anglia', 1)."""
    main = re.sub(r'(U?HD)$', '', feed or '')
    plus = re.search(r'Plus(\d+)$', main)
    shift = int(plus.group(1)) if plus else 0
    main = main[:plus.start()] if plus else main
    return ('' if main in MAIN_FEEDS else main), shift


class World:
    """One world: its seed sets how rough the guides are and when the box looks."""

    def __init__(self, seed, now, differ=0.10, guide_late=0):
        self.seed = seed
        self.now = now
        self.differ = differ          # share of a guide's programmes that are not the broadcast's
        self.guide_late = guide_late  # seconds the guides' times are late by
        self.day0 = now // 86400 * 86400

    def describe(self):
        return 'seed %d, the box at %s UTC, %d%% of programmes differ%s' % (
            self.seed, time.strftime('%H:00', time.gmtime(self.now)), round(100 * self.differ),
            ', guides an hour late' if self.guide_late else '')

    def title(self, rng):
        if rng.random() < 0.12:
            return rng.choice(GENERIC)
        return '%s %d' % (rng.choice(WORDS), rng.randrange(1, 200))

    def national(self, family):
        """The channel's own programmes from a day before now to two days after."""
        rng = random.Random('%s/%s' % (self.seed, family))
        out = []
        t = self.day0 - 86400
        while t < self.day0 + 3 * 86400:
            length = rng.choice((15, 30, 30, 30, 45, 60, 60, 90, 120)) * 60
            out.append((t, t + length, self.title(rng)))
            t += length
        return out

    def schedule(self, family, feed, simulcasts):
        region, shift = parse_feed(feed)
        programmes = self.national(family)
        for general, news in simulcasts:
            if family == general:
                night = [p for p in self.national(news) if p[0] % 86400 < 6 * 3600]
                programmes = [p for p in programmes if not p[0] % 86400 < 6 * 3600] + night
        if region:
            programmes = self.regional(programmes, family, region)
        programmes.sort()
        return [(a + shift * 3600, b + shift * 3600, t) for a, b, t in programmes]

    def regional(self, programmes, family, region):
        """A region's own news at 18:30 and 22:30, and an opt-out on some evenings."""
        rng = random.Random('%s/%s/%s' % (self.seed, family, region))
        slots = [(18 * 3600 + 1800, 1800, '%s Today' % region), (22 * 3600 + 1800, 900, '%s News' % region)]
        out = []
        for day in range(-1, 3):
            base = self.day0 + day * 86400
            own = list(slots)
            if rng.random() < 0.5:
                own.append((19 * 3600 + 1800, 1800, '%s Tonight %d' % (region, rng.randrange(100))))
            for start, length, title in own:
                out.append((base + start, base + start + length, title))
        taken = [(a, b) for a, b, _ in out]

        def free(p):
            return all(p[1] <= a or p[0] >= b for a, b in taken)
        return [p for p in programmes if free(p)] + out


class LineUp:
    """A country's line-up: its services, and the channel (xmltv id) each carries."""

    def __init__(self, country, folder):
        self.country = country
        self.folder = folder
        self.names = service_names(folder)
        self.ids = lineup_ids(folder)

    def family_of(self, key):
        family, feed = family_and_feed(self.ids.get(key, ''))
        if family:
            return family, feed
        # No id: copies of one channel share a name but for its quality.
        name = self.names.get(key, key)
        plus = re.search(r'\+\s*(\d+)\s*$', name)
        base = re.sub(r'\s*(\+\s*\d+)?\s*$', '', name)
        base = re.sub(r'\s*(U?HD|SD)$', '', base.strip(), flags=re.I).upper()
        return 'name:' + base, ('Plus%s' % plus.group(1)) if plus else ''


def service_names(folder):
    """service key -> name, from the line-up's services.sql."""
    con = sqlite3.connect(':memory:')
    con.execute('create table services (serviceKey text, name text, provider text)')
    with open(os.path.join(folder, 'services.sql'), encoding='utf-8') as f:
        con.executescript(f.read())
    names = dict(con.execute('select serviceKey, name from services'))
    con.close()
    return names


def lineup_ids(folder):
    """service key -> xmltv id, from the line-up's sources (or its build.py's table)."""
    ids = {}
    source = os.path.join(folder, 'source')
    for name in os.listdir(source):
        if name.startswith('freeview.co.uk'):
            for ch in ET.parse(os.path.join(source, name)).getroot():
                onid, _, sid = ch.get('site_id').partition('#')
                ids['%s:%s:1' % (sid, onid)] = ch.get('xmltv_id') or ''
        elif name.startswith('canalplus.com'):
            for ch in ET.parse(os.path.join(source, name)).getroot():
                ids['%d:1:1' % int(ch.get('site_id').lstrip('#'))] = ch.get('xmltv_id') or ''
    build = os.path.join(folder, 'build.py')
    if not ids and os.path.exists(build):
        tree = ast.parse(open(build, encoding='utf-8').read())
        for node in tree.body:
            if isinstance(node, ast.Assign) and any(getattr(t, 'id', '') == 'SERVICE_IDS'
                                                    for t in node.targets):
                for key, _, xmltv_id in ast.literal_eval(node.value):
                    ids[key] = xmltv_id
    return ids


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


def xmltv_time(t):
    return time.strftime('%Y%m%d%H%M%S +0000', time.gmtime(t))


class Simulation:
    """A line-up in a world: the box's events, and the guides as the world writes them."""

    def __init__(self, lineup, world, keys=None):
        self.lineup = lineup
        self.world = world
        self.keys = sorted(keys if keys is not None else lineup.names)
        self.simulcasts = SIMULCASTS.get(lineup.country, [])
        self.cache = {}

    def programmes_of(self, family, feed):
        if (family, feed) not in self.cache:
            self.cache[family, feed] = self.world.schedule(family, feed, self.simulcasts)
        return self.cache[family, feed]

    def service_schedule(self, key):
        return self.programmes_of(*self.lineup.family_of(key))

    def add_events(self, db):
        """The box's own events (source 0) of the services, as the world has it hold them."""
        now = self.world.now
        con = sqlite3.connect(db)
        for key in self.keys:
            programmes = self.service_schedule(key)
            r = random.Random('%s/events/%s' % (self.world.seed, key)).random()
            if r < 0.70:    # a day ahead
                kept = [p for p in programmes if now - 3600 <= p[1] and p[0] < now + 86400]
            elif r < 0.92:  # now and next
                kept = [p for p in programmes if p[1] > now][:2]
            else:           # none
                kept = []
            for n, (start, stop, title) in enumerate(kept):
                con.execute('insert into epgcache values (?, ?, ?, ?, 0, ?)',
                            (key, n + 1, start, stop, eit_event(n + 1, start, stop, title)))
        con.commit()
        con.close()

    def as_guide_writes(self, programmes, rng):
        """The broadcast's programmes as a guide lists them."""
        w = self.world
        out = []
        for start, stop, title in programmes:
            r = rng.random()
            if r < w.differ / 3:
                continue                                     # missing
            if r < 2 * w.differ / 3:
                title = w.title(rng) + ' (other title)'      # another title
            elif r < w.differ:
                move = rng.choice((-1, 1)) * rng.choice((15, 20, 30, 45, 60)) * 60
                start, stop = start + move, stop + move      # moved
            r = rng.random()
            if r < 0.08:
                title = 'New: ' + title
            elif r < 0.16:
                title = title + ' (R)'
            elif r < 0.22:
                title = title + ' (2019)'
            elif r < 0.25:
                title = title.upper()
            if rng.random() < 0.3:
                start += rng.choice((-10, -7, -5, -3, -2, -1, 1, 2, 3, 5, 7, 10)) * 60
            out.append((start + w.guide_late, stop + w.guide_late, title))
        return out

    def write_guide(self, guide_in, guide_out, truth):
        """The guide's channels with their programmes, from the set's guide of channels."""
        tree = ET.parse(guide_in)
        root = tree.getroot()
        for programme in root.findall('programme'):
            root.remove(programme)
        rng = random.Random('%s/%s' % (self.world.seed, os.path.basename(guide_in)))
        for channel in root.findall('channel'):
            cid = channel.get('id')
            keys = sorted(truth.get(cid, ()))
            if keys:
                programmes = self.service_schedule(keys[0])
            else:
                family, feed = family_and_feed(cid)
                programmes = self.programmes_of(family or 'own:' + cid, feed)
            now = self.world.now
            shown = [p for p in programmes if now - 6 * 3600 <= p[0] < now + 48 * 3600]
            for start, stop, title in self.as_guide_writes(shown, rng):
                p = ET.SubElement(root, 'programme', start=xmltv_time(start),
                                  stop=xmltv_time(stop), channel=cid)
                ET.SubElement(p, 'title').text = title
        tree.write(guide_out, encoding='utf-8', xml_declaration=True)


def worlds(first_now, seeds=(1, 2, 3, 4)):
    """The worlds the benchmark scores in: a share of differing programmes from 5% to 15%,
    the box at four hours of the day, and in one world guides an hour late."""
    out = []
    for n, seed in enumerate(seeds):
        differ = (0.05, 0.10, 0.15, 0.10)[n % 4]
        late = 3600 if n % 4 == 2 else 0
        out.append(World(seed, first_now + 6 * 3600 * n + 3600 * (seed // 4), differ, late))
    return out
