#!/usr/bin/env python3
"""Fits quarnel-map's evidence weights on the channel-names development set, a country held out
at a time, and prints how the fit fares on the country it did not see beside those it fitted.

usage: bench/mapfit.py [options] [path/to/channel-names]
  --score        score the shipped weights only (no fitting)
  --all          also fit on every country: the weights to ship, printed in the order of
                 src/map/evidenceweights.h
  --worlds N     simulated worlds with the box's events (default 4; 0 for names alone only)
  --keep DIR     make the sets in DIR and keep them there (its manifest.tsv lists them)

The sets: every guide of every country against its line-up by names alone, and the same guides
in each simulated world (bench/mapworld.py) with the box's own events. The fitting itself is
bench/mapfit.cpp (quarnel-mapfit), built here into build-bench/.
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mapworld  # noqa: E402


def build():
    root = os.path.dirname(HERE)
    subprocess.run(['cmake', '-S', root, '-B', os.path.join(root, 'build-bench'),
                    '-DCMAKE_BUILD_TYPE=Release', '-DQUARNEL_TESTS=OFF', '-DQUARNEL_BENCH=ON'],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['cmake', '--build', os.path.join(root, 'build-bench'), '-j', str(os.cpu_count()),
                    '--target', 'quarnel-mapfit', 'quarnel-map'], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(root, 'build-bench', 'quarnel-mapfit')


def make_sets(score, work, n_worlds, first_now):
    """The manifest's lines: names alone, then each world with the box's events."""
    lines = []
    for prefix, folder, sites in score.COUNTRIES:
        group = prefix.rstrip('/') or 'uk'
        db = os.path.join(work, 'names-%s.db' % group)
        score.make_db(db, folder)
        for site in sites:
            lines.append((group, 'names/%s/%s' % (group, site), db,
                          os.path.join(folder, 'guide-%s.xml' % site),
                          os.path.join(folder, 'truth-%s.tsv' % site),
                          os.path.join(folder, 'review-%s.tsv' % site), 'names'))
    for world in mapworld.worlds(first_now)[:n_worlds]:
        for prefix, folder, sites in score.COUNTRIES:
            group = prefix.rstrip('/') or 'uk'
            sim = mapworld.Simulation(mapworld.LineUp(group, folder), world)
            db = os.path.join(work, 'world%d-%s.db' % (world.seed, group))
            score.make_db(db, folder)
            sim.add_events(db)
            for site in sites:
                truth = score.load_truth(site, folder)
                guide = os.path.join(work, 'world%d-%s-%s.xml' % (world.seed, group, site))
                sim.write_guide(os.path.join(folder, 'guide-%s.xml' % site), guide, truth)
                lines.append((group, 'world%d/%s/%s' % (world.seed, group, site), db, guide,
                              os.path.join(folder, 'truth-%s.tsv' % site),
                              os.path.join(folder, 'review-%s.tsv' % site), 'events'))
    return lines


def main():
    args = sys.argv[1:]
    only_score = '--score' in args
    fit_all = '--all' in args
    n_worlds = 4
    if '--worlds' in args:
        n_worlds = int(args[args.index('--worlds') + 1])
        del args[args.index('--worlds'):args.index('--worlds') + 2]
    keep = None
    if '--keep' in args:
        keep = os.path.abspath(args[args.index('--keep') + 1])
        del args[args.index('--keep'):args.index('--keep') + 2]
    args = [a for a in args if not a.startswith('--')]
    data = os.path.abspath(args[0] if args else
                           os.path.join(HERE, '..', '..', 'shared', 'realdata', 'channel-names'))
    sys.path.insert(0, data)
    import score
    tool = build()
    first_now = int(os.environ.get('MAPSCORE_NOW') or 1893456000)  # 2030-01-01, a fixed day
    with tempfile.TemporaryDirectory(prefix='quarnel-mapfit-') as scratch:
        work = keep or scratch
        os.makedirs(work, exist_ok=True)
        lines = make_sets(score, work, n_worlds, first_now)
        manifest = os.path.join(work, 'manifest.tsv')
        with open(manifest, 'w', encoding='utf-8') as f:
            for line in lines:
                f.write('\t'.join(line) + '\n')
        groups = sorted({line[0] for line in lines})
        if only_score:
            subprocess.run([tool, 'score', manifest], check=True)
            return
        for held in groups:
            fitted = [g for g in groups if g != held]
            print('== fitted on %s, %s held out' % (', '.join(fitted), held), flush=True)
            subprocess.run([tool, 'fit', manifest, ','.join(fitted)], check=True)
        if fit_all:
            print('== fitted on every country', flush=True)
            subprocess.run([tool, 'fit', manifest, ','.join(groups)], check=True)


if __name__ == '__main__':
    main()
