#!/usr/bin/env python3
"""Scores quarnel-map on the channel-names development set: by names alone, as the set's own
score.py does, and with the box's own events in simulated worlds as rough as the real one
(bench/mapworld.py); then on a box with one region's services, and for time and memory on a
guide and line-up of the largest size the goals name.

usage: bench/mapscore.py [-v] path/to/quarnel-map [path/to/channel-names]
       (the set defaults to ../shared/realdata/channel-names beside the project)

The worlds (MAPSCORE_NOW, in seconds since 1970, sets the first box's time; MAPSCORE_WORLDS the
number of worlds, 4 by default): 5% to 15% of a guide's programmes differ from the broadcast
(other titles, moved, missing), starts off by up to 10 minutes, a fifth of the services hold only
their events now and next and some none, a news channel airs on a general one overnight, a
network's regions air alike in its national hours, and in one world the guides are an hour late.

Printed: the set's score.py lines for names alone (a country at a time), the same lines for each
world (named events/<site>), the one-region box's figures, the large run's time and memory, and
the figures beside the goals, the worst last:
  names alone: at most 1% of confident lines wrong on every guide, at least 95% right in the UK
  and 90% elsewhere; with the box's events: at least 98% right and at most 0.5% wrong on every
  guide in every world; the one-region box: every channel it carries confident, at most 10
  uncertain blocks, each with its reason; 1,000 guide channels, 500 services and a day of events
  in under 2 s and 64 MB.
Exit status 0 when every goal is met.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mapworld  # noqa: E402

# The London services of the UK line-up: the region network of the box the goal names.
LONDON = ':64257:1'


def score_countries(score, tool, work, countries, make_db, verbose):
    """score.run over `countries`, each country's worst figures: {label: (failed, right, wrong)}.
    score.run names its databases after the sites: each call has a folder of its own."""
    work = tempfile.mkdtemp(dir=work)
    saved_make_db, saved_countries = score.make_db, score.COUNTRIES
    score.make_db = make_db
    out = {}
    try:
        for country in countries:
            score.COUNTRIES = (country,)
            out[country[0] or 'uk/'] = score.run(tool, work, verbose)
    finally:
        score.make_db, score.COUNTRIES = saved_make_db, saved_countries
    return out


def world_countries(score, world, work):
    """The countries' guides as `world` writes them, with make_db giving the box's events."""
    sims, countries = {}, []
    for prefix, folder, sites in score.COUNTRIES:
        group = prefix.rstrip('/') or 'uk'
        sim_folder = os.path.join(work, 'world%d' % world.seed, group)
        os.makedirs(sim_folder)
        for name in os.listdir(folder):
            if name.startswith(('truth-', 'review-')) or name == 'services.sql':
                shutil.copy(os.path.join(folder, name), sim_folder)
        sims[sim_folder] = mapworld.Simulation(mapworld.LineUp(group, folder), world)
        for site in sites:
            sims[sim_folder].write_guide(os.path.join(folder, 'guide-%s.xml' % site),
                                         os.path.join(sim_folder, 'guide-%s.xml' % site),
                                         score.load_truth(site, folder))
        countries.append(('events/' + prefix, sim_folder, sites))

    plain_make_db = score.make_db

    def make_db(path, folder=score.HERE):
        services = plain_make_db(path, folder)
        sims[folder].add_events(path)
        return services
    return countries, make_db


def one_region_box(score, tool, work, world):
    """The London services alone, with their events: (carried, confident right, wrong,
    uncertain blocks, blocks without a reason, seconds) over the UK guides."""
    folder = score.HERE
    lineup = mapworld.LineUp('uk', folder)
    keys = [k for k in lineup.names if k.endswith(LONDON)]
    sim = mapworld.Simulation(lineup, world, keys)
    carried = right = wrong = blocks = reasonless = 0
    for site in score.SITES:
        db = os.path.join(work, 'london-%s.db' % site)
        score.make_db(db, folder)
        con = sqlite3.connect(db)
        con.execute("delete from services where serviceKey not like '%%%s'" % LONDON)
        con.commit()
        con.close()
        sim.add_events(db)
        guide = os.path.join(work, 'london-%s.xml' % site)
        truth = score.load_truth(site, folder)
        sim.write_guide(os.path.join(folder, 'guide-%s.xml' % site), guide, truth)
        out = subprocess.run([tool, '-d', db, '-f', guide], capture_output=True, check=True)
        names = dict(sqlite3.connect(db).execute('select serviceKey, name from services'))
        by_name = {}
        for k, n in names.items():
            by_name.setdefault(n, set()).add(k)
        confident = {}
        for line in out.stdout.decode('utf-8', 'replace').splitlines():
            if line.startswith('# ') and ': uncertain' in line:
                blocks += 1
                reasonless += line.rstrip().endswith(': uncertain')
            if not line.strip() or line.startswith('#'):
                continue
            cid, rest = (line.split(None, 1) + [''])[:2]
            target = rest.split('#')[0].strip()
            confident[cid] = {target} if target in names else by_name.get(target, {'?'})
        for cid, keys_true in truth.items():
            on_box = keys_true & set(names)
            if on_box:
                carried += 1
                right += cid in confident and confident[cid] <= on_box
        wrong += sum(1 for cid, got in confident.items() if not got <= truth.get(cid, set()))
    return carried, right, wrong, blocks, reasonless


def large_run(score, tool, work, world):
    """A guide of over 1,000 channels against over 500 services with a day of their events:
    (channels, services, seconds, peak KB)."""
    folder = score.HERE
    db = os.path.join(work, 'large.db')
    score.make_db(db, folder)
    con = sqlite3.connect(db)
    # More services: the French line-up's, beside the UK's.
    con.executescript(open(os.path.join(folder, 'fr', 'services.sql'), encoding='utf-8').read())
    con.commit()
    services = con.execute('select count(*) from services').fetchone()[0]
    con.close()
    sim = mapworld.Simulation(mapworld.LineUp('uk', folder), world)
    sim.add_events(db)
    fr = mapworld.Simulation(mapworld.LineUp('fr', os.path.join(folder, 'fr')), world)
    fr.add_events(db)
    guide = os.path.join(work, 'large.xml')
    sim.write_guide(os.path.join(folder, 'guide-tv24.co.uk.xml'), guide, score.load_truth('tv24.co.uk'))
    channels = len(ET.parse(guide).getroot().findall('channel'))
    # /usr/bin/time reports the run's own peak, not the benchmark's.
    timed = subprocess.run(['/usr/bin/time', '-f', '%e %M', tool, '-d', db, '-f', guide],
                           capture_output=True, check=True)
    seconds, peak = timed.stderr.decode().split()[-2:]
    return channels, services, float(seconds), int(peak)


def main():
    args = [a for a in sys.argv[1:] if a != '-v']
    verbose = '-v' in sys.argv[1:]
    if not 1 <= len(args) <= 2:
        sys.exit(__doc__.strip().splitlines()[4])
    tool = os.path.abspath(args[0])
    data = os.path.abspath(args[1] if len(args) > 1 else
                           os.path.join(HERE, '..', '..', 'shared', 'realdata', 'channel-names'))
    sys.path.insert(0, data)
    import score

    first = int(os.environ.get('MAPSCORE_NOW') or time.time()) // 3600 * 3600
    worlds = mapworld.worlds(first)[:int(os.environ.get('MAPSCORE_WORLDS') or 4)]
    failed = False
    with tempfile.TemporaryDirectory(prefix='quarnel-mapscore-') as work:
        print('-- names alone')
        names = score_countries(score, tool, work, score.COUNTRIES, score.make_db, verbose)
        events_right, events_wrong = 1.0, 0.0
        for world in worlds:
            print('-- with the box\'s events: %s' % world.describe())
            countries, make_db = world_countries(score, world, work)
            for run_failed, right, wrong in score_countries(score, tool, work, countries, make_db,
                                                            verbose).values():
                failed = failed or run_failed
                events_right, events_wrong = min(events_right, right), max(events_wrong, wrong)
        carried, right, wrong, blocks, reasonless = one_region_box(score, tool, work, worlds[0])
        channels, services, seconds, peak = large_run(score, tool, work, worlds[0])
    names_wrong = max(w for _, _, w in names.values())
    names_uk = names['uk/'][1]
    names_elsewhere = min(r for label, (_, r, _) in names.items() if label != 'uk/')
    failed = failed or any(f for f, _, _ in names.values())
    print('one-region box (the London services): %d/%d channels it carries confident and right, '
          '%d confident lines wrong, %d uncertain blocks (goal <= 10), %d without a reason'
          % (right, carried, wrong, blocks, reasonless))
    print('large run: %d guide channels, %d services, a day of events: %.2f s (goal < 2 s), '
          'peak %d MB (goal < 64 MB)' % (channels, services, seconds, peak // 1024))
    print('names alone, worst: %.1f%% right in the UK (goal >= 95%%), %.1f%% elsewhere (goal >= 90%%), '
          '%.1f%% confident lines wrong (goal <= 1%%)' % (100 * names_uk, 100 * names_elsewhere, 100 * names_wrong))
    print('with the box\'s events, worst over %d worlds: %.1f%% right (goal >= 98%%), %.1f%% confident '
          'lines wrong (goal <= 0.5%%)' % (len(worlds), 100 * events_right, 100 * events_wrong))
    good = (not failed and names_wrong <= 0.01 and names_uk >= 0.95 and names_elsewhere >= 0.90
            and events_right >= 0.98 and events_wrong <= 0.005 and right == carried and wrong == 0
            and blocks <= 10 and reasonless == 0 and seconds < 2 and peak < 64 * 1024)
    sys.exit(0 if good else 1)


if __name__ == '__main__':
    main()
