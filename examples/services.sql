-- A few services of an example receiver.
INSERT INTO services VALUES ('4165:2:2045', 'Example One', 'Example Networks');
INSERT INTO services VALUES ('4166:2:2045', 'Example Two', 'Example Networks');
INSERT INTO services VALUES ('8261:2:2041', 'Example News', 'Example Networks');
